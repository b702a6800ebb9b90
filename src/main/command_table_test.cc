#include "main/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// tests/data/commands.txt: the one list of command names that the page's command map is checked
// against too.
std::vector<std::string> listed_commands() {
  std::ifstream file(std::string(QUARVEL_TEST_DATA_DIR) + "/commands.txt");
  std::vector<std::string> names;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.front() != '#') names.push_back(line);
  }
  return names;
}

TEST(CommandTable, NamesExactlyTheListedCommands) {
  const std::vector<std::string> listed = listed_commands();
  ASSERT_EQ(listed.size(), 59u);
  const std::set<std::string> expected(listed.begin(), listed.end());
  EXPECT_EQ(expected.size(), listed.size()) << "a name is listed twice";

  std::vector<std::string> table;
  for (const CommandRow& row : async_commands()) table.emplace_back(row.name);
  // The dispatcher answers the two tour-marker commands itself.
  table.emplace_back("check_tour_offered");
  table.emplace_back("mark_tour_offered");
  const std::set<std::string> actual(table.begin(), table.end());
  EXPECT_EQ(actual.size(), table.size()) << "a name is in the table twice";
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace quarvel
