// Converts test texts written in UTF-8 to CP949 (with the C library's iconv,
// independently of the library's own message tables).
#pragma once

#include <string>
#include <string_view>

namespace ltc_test {

std::string cp949(std::string_view utf8);
std::string utf8_from_cp949(std::string_view cp949_text);

} // namespace ltc_test
