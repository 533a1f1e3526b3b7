// Path readers and writers on a small document: a selector byte picks the
// operation, then the path up to a newline, then the value.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), true);
  (void)ready;
  FuzzInput in(data, size);
  std::uint8_t op = in.Byte();
  std::u16string path = INT_Utf8ToWstr(in.Until('\n'));
  std::u16string value = INT_Utf8ToWstr(in.Rest());
  std::int32_t doc = W_JSON_ParseString(u"{\"a\":{\"b\":[1,\"two\",{\"c\":null}],\"d\":true},\"e\":[],\"f\":\"x\"}");
  FUZZ_CHECK(doc != 0);
  switch (op % 14) {
    case 0: W_JSON_GetStringByPath(doc, path); break;
    case 1: W_JSON_GetTypeByPath(doc, path); break;
    case 2: W_JSON_GetArraySizeByPath(doc, path); break;
    case 3: W_JSON_GetValueAsString(doc, path); break;
    case 4: W_JSON_ObjectSetStringByPath(doc, path, value); break;
    case 5: W_JSON_SetRawJsonByPath(doc, path, value); break;
    case 6: W_JSON_ObjectDeleteByPath(doc, path); break;
    case 7: W_JSON_EnsureArrayAtPath(doc, path); break;
    case 8: W_JSON_EnsureObjectAtPath(doc, path); break;
    case 9: W_JSON_ArrayAppendRaw(doc, path, value); break;
    case 10: W_JSON_ArrayRemoveElement(doc, path, static_cast<std::int32_t>(value.size()) - 2); break;
    case 11: W_JSON_ObjectGetKeys(doc, path); break;
    case 12: W_JSON_ObjectSetNumberByPath(doc, path, static_cast<double>(value.size())); break;
    default: W_JSON_GetObjectAsString(doc, path); break;
  }
  // Whatever the operation did, the document still serializes.
  W_JSON_ToString(doc, 1, 2);
  W_JSON_FreeHandle(doc);
  return 0;
}
