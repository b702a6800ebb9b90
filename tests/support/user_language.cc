/*
 * Puts the process into a foreign language for a scope through environment variables, which the
 * git it starts inherits. The constructor looks for the locale in the system's list, builds it in
 * the test program's own folder if absent, and falls back to C.UTF-8 if that fails too. Each
 * variable set is held in env_ until the destructor restores it.
 */
#include "support/user_language.h"

#include <set>
#include <string_view>
#include <system_error>

namespace quarvel::testing {
namespace {

// "de_DE.UTF-8" as `locale -a` lists it: "de_DE.utf8".
std::string listed_name(std::string_view locale) {
  std::string name(locale.substr(0, locale.find('.')));
  return name + ".utf8";
}

bool system_has(std::string_view locale) {
  const CommandOutput listed = run_command({"locale", "-a"});
  if (listed.exit_code != 0) return false;
  const std::string wanted = listed_name(locale);
  std::size_t start = 0;
  while (start < listed.out.size()) {
    std::size_t end = listed.out.find('\n', start);
    // The last line may lack a newline; it then runs to the end of the text.
    if (end == std::string::npos) end = listed.out.size();
    if (listed.out.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

fs::path made_locales() { return test_home().parent_path() / "locales"; }

// Makes the locale under made_locales() once per test program; whether it is there.
bool make_locale(std::string_view locale) {
  static std::set<std::string> tried;
  const fs::path target = made_locales() / std::string(locale);
  // insert() reports a repeated name, so localedef runs once per locale even after a failure; the
  // folder check below decides the result each time.
  if (tried.insert(std::string(locale)).second) {
    fs::create_directories(made_locales());
    const std::string source(locale.substr(0, locale.find('.')));
    // Warnings (an exit status of 1) still leave a usable locale.
    (void)run_command({"localedef", "-i", source, "-f", "UTF-8", target.string()});
  }
  std::error_code ec;
  return fs::is_directory(target, ec);
}

}  // namespace

const std::vector<Language>& foreign_languages() {
  static const std::vector<Language> languages = {{"de", "de_DE.UTF-8"}, {"fr", "fr_FR.UTF-8"}};
  return languages;
}

UserLanguage::UserLanguage(const Language& language) : language_(language) {
  std::string locale = language.locale;
  if (!system_has(locale)) {
    if (make_locale(locale)) {
      env_.push_back(std::make_unique<ScopedEnv>("LOCPATH", made_locales().string()));
    } else {
      locale = "C.UTF-8";
    }
  }
  env_.push_back(std::make_unique<ScopedEnv>("LANG", locale));
  env_.push_back(std::make_unique<ScopedEnv>("LC_ALL", locale));
  env_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", std::string(language.code)));
}

UserLanguage::~UserLanguage() {
  // Put back in the reverse order of setting.
  while (!env_.empty()) env_.pop_back();
}

bool UserLanguage::speaks() const {
  TempDir plain;
  // A folder outside any repository makes git fail with a message. Silence counts as not speaking,
  // so a git that prints nothing can't pass for a translated one.
  const CommandOutput out = run_command({"git", "-C", plain.str(), "status"});
  return out.exit_code != 0 && !out.err.empty() &&
         out.err.find("not a git repository") == std::string::npos;
}

}  // namespace quarvel::testing
