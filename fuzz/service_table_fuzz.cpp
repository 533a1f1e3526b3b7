// The service table beside the program: the input is the content of
// "services.tsv". A table the parser accepts must read back the same after
// it is written out again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<PLT_SvcInfo> table;
  if (!PLT_SvcParseTable(text, table)) return 0;
  std::vector<PLT_SvcInfo> again;
  if (!PLT_SvcParseTable(PLT_SvcFormatTable(table), again) || again.size() != table.size()) std::abort();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const PLT_SvcInfo &a = table[i], &b = again[i];
    if (a.name != b.name || a.display_name != b.display_name || a.state != b.state ||
        a.start_type != b.start_type || a.type != b.type || a.pid != b.pid || a.binary_path != b.binary_path ||
        a.start_name != b.start_name || a.description != b.description)
      std::abort();
  }
  return 0;
}
