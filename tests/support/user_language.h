// Test support: git speaking the user's own language, as it does for a user whose desktop is in
// German or French.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/git_fixture.h"

namespace quarvel::testing {

// A language git has translations for.
struct Language {
  const char* code;    // LANGUAGE: "de"
  const char* locale;  // the locale of a user of it: "de_DE.UTF-8"
};

inline void PrintTo(const Language& language, std::ostream* os) { *os << language.code; }

// German and French, the languages the tests run git in.
const std::vector<Language>& foreign_languages();

// Puts this process (and so every child it starts) in the language for a scope: LANG, LC_ALL and
// LANGUAGE as a user's desktop sets them. The locale is made with localedef (into the test
// program's own folder, found through LOCPATH) when the system has none of that name; without
// localedef, the built-in C.UTF-8 with LANGUAGE alone makes git speak it too. speaks() says whether
// git really does: a test checks it first, so that it shows the fault it guards against.
class UserLanguage {
 public:
  explicit UserLanguage(const Language& language);
  ~UserLanguage();
  UserLanguage(const UserLanguage&) = delete;
  UserLanguage& operator=(const UserLanguage&) = delete;

  // Whether plain git, started here the way the user's shell would, answers in this language
  // rather than in English.
  bool speaks() const;
  const char* code() const { return language_.code; }

 private:
  Language language_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace quarvel::testing
