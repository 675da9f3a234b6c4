// kvupdate-texts [NAME]: every text the programs show, as one JSON object of
// name and text; or with a name, that text alone, as it stands, with no line
// end after it. A template's {} are left for the caller to fill in.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "text/messages.h"

int main(int argc, char** argv) {
  const auto texts = kv::text::catalog();
  if (argc == 2) {
    const std::string_view wanted = argv[1];
    for (const kv::text::NamedText& named : texts) {
      if (named.name != wanted) continue;
      std::cout << named.text;
      return 0;
    }
    std::cerr << "kvupdate-texts: no text is named " << wanted << "\n";
    return 1;
  }
  if (argc > 2) {
    std::cerr << "usage: kvupdate-texts [NAME]\n";
    return 2;
  }
  nlohmann::ordered_json all = nlohmann::ordered_json::object();
  for (const kv::text::NamedText& named : texts) all[std::string(named.name)] = named.text;
  std::cout << all.dump(2) << "\n";
  return 0;
}
