/*
 * Converts text between UTF-8 and CP949 with the C library's iconv, one call per string, throwing
 * std::runtime_error when the converter cannot be opened or the text cannot be converted.
 */
#include "cp949.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace ltc_test {

namespace {

std::string convert(const char *to, const char *from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    // The output holds four bytes per input byte plus 16, so 10 input bytes get 56; if that is too
    // small, iconv fails and the call throws.
    std::vector<char> out(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.data());
    std::size_t src_left = in.size();
    char *dst = out.data();
    std::size_t dst_left = out.size();
    const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("text cannot be converted");
    // The converted length is the buffer size less what iconv left unused.
    return std::string(out.data(), out.size() - dst_left);
}

} // namespace

std::string cp949(std::string_view utf8) { return convert("CP949", "UTF-8", utf8); }
std::string utf8_from_cp949(std::string_view text) { return convert("UTF-8", "CP949", text); }

} // namespace ltc_test
