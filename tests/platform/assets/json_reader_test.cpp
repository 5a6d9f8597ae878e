// The JSON reader's quick path must give the very document the JSON library gives (types and
// number bits included), and leave everything it does not read to the library's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/assets/json_reader.h"

namespace {

using eng::json;

// Same type, same bits, same members in the same order.
bool same(const json& a, const json& b) {
  // Checked first because the library's own == treats the integer 1 and the float 1.0 as equal.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      // The sizes already match, so j cannot run past its end while i is checked.
      auto i = a.begin(), j = b.begin();
      for (; i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !same(*i, *j)) return false;
      return true;
    }
    case json::value_t::array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
      return true;
    case json::value_t::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      // Comparing bytes tells -0.0 from 0.0, which == on doubles would call equal.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: return a == b;
  }
}

void expect_as_library(const std::string& text) {
  json ours;
  eng::LoadError err;
  const bool ok = eng::parse_json_text("case.json", text, ours, err);
  // With exceptions off, the library returns a discarded value for bad text, which decides below
  // which outcome the reader must match.
  json theirs = json::parse(text, nullptr, false);
  if (theirs.is_discarded()) {
    EXPECT_FALSE(ok) << text;
    EXPECT_NE(err.message.find("not valid JSON"), std::string::npos) << text << ": " << err.message;
  } else {
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to its next
    // text.
    ASSERT_TRUE(ok) << text << ": " << err.message;
    EXPECT_TRUE(same(ours, theirs)) << text << "\nours:   " << ours.dump() << "\ntheirs: " << theirs.dump();
  }
}

TEST(JsonReader, ReadsWhatTheLibraryReadsBitForBit) {
  // Good and bad texts can be mixed because the library's verdict sets the expectation. The second
  // text straddles the integer limits: 18446744073709551615 is the largest unsigned 64-bit value,
  // and one more no longer fits.
  const char* cases[] = {
      R"({"a": 1, "b": -1, "c": 0, "d": -0, "e": 0.1, "f": -2.5e-3, "g": 1E+2, "h": 3.0})",
      R"({"big": 18446744073709551615, "over": 18446744073709551616, "neg": -9223372036854775808, "under": -9223372036854775809})",
      R"([1e308, 1e309, 4.9e-324, 2.2250738585072014e-308, 0.30000000000000004, 123456789012345678901234567890])",
      R"([1e-400, -1e-400, 2.4703282292062327e-324, 2.4703282292062328e-324, 1.7976931348623158e308, 0.1e-1, 100000000000000000000000000000000000000000000000000000000000000000000.5])",
      R"({"k": 1, "k": [2], "k": {"x": null}})",
      R"({"esc": "a\"b\\c\/d\b\f\n\r\t", "u": "\u00e9\ud83d\ude00", "raw": "é", "empty": ""})",
      R"(  [ true , false , null , [ ] , { } , [[[]]] ]  )",
      "{\"tab\":\t1,\r\n\"x\":2}",
      R"({"a": 01})", R"({"a": 1.})", R"({"a": .5})", R"({"a": +1})", R"({"a": 1e})", R"({"a": -})",
      R"({"a": 1,})", R"([1,])", R"({"a" 1})", R"({a: 1})", R"([1 2])", R"({"a": tru})", R"(nul)",
      R"({"a": "x)", "{\"a\": \"line\nbreak\"}", R"({"a": "\x"})", R"({"a": "\u12"})", R"([1]])",
      "", "   ", "[1] x", "\"top\"", "-12", "7", R"({"s": "\u0000"})", "[\"\x7f\"]", "[\"\xff\"]",
  };
  for (const char* c : cases) expect_as_library(c);
  // Deeper than the reader allows, and just within it.
  for (int depth : {eng::kMaxJsonDepth, eng::kMaxJsonDepth + 1}) {
    // A depth of 3 gives "[[[]]]". The limit is the reader's own, so the expected result comes
    // from kMaxJsonDepth and not from the library.
    const std::string text = std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
    json out;
    eng::LoadError err;
    EXPECT_EQ(eng::parse_json_text("deep.json", text, out, err), depth <= eng::kMaxJsonDepth) << depth;
  }
}

TEST(JsonReader, EveryFileOfTheGameReadsAsTheLibraryReadsIt) {
  // Two steps up from the test data: /x/tests/data would lead to /x/assets. A trailing slash in
  // the macro would use up one of the steps.
  const std::filesystem::path root = std::filesystem::path(HOPRUSH_TEST_DATA).parent_path().parent_path() / "assets";
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
    if (f.path().extension() != ".json") continue;
    std::string text;
    eng::LoadError err;
    ASSERT_TRUE(eng::read_text_file(f.path().string(), eng::kMaxDataFileBytes, text, err)) << err.message;
    expect_as_library(text);
    ++files;
  }
  // Without this, a tree holding no .json file would pass with nothing compared.
  EXPECT_GT(files, 0) << root;
}

}  // namespace
