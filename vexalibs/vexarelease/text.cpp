// Console lines, text decoding, file reading and the small pattern matchers of vexarelease.
#include "vexarelease/files.h"
#include "vexarelease/internal.h"
#include "vexarelease/shell.h"

#include <cstdio>
#include <cstring>

namespace vexarelease::detail {

// The items are joined by single blanks into one line and flushed at once, so it appears in order
// even when standard output is a pipe.
void console(const std::vector<std::string>& items)
{
    std::string line;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += items[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// strerrordesc_np returns the English description, or null for a number it does not know.
std::string errnoText(int err)
{
    // strerror() follows the locale; the log and the console read the same in every locale.
    if (const char* text = ::strerrordesc_np(err))
        return text;
    return "Unknown error " + std::to_string(err);
}

// The length comes from the lead byte alone; continuation bytes are not checked. A sequence that
// would run past the end counts as one byte, so callers always advance. "я", bytes D1 8F, gives 2.
std::size_t utf8Length(const std::string& text, std::size_t pos)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    std::size_t len = 1;
    if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    else if (c >= 0xE0)
        len = 3;
    else if (c >= 0xC2 && c < 0xE0)
        len = 2;
    return pos + len <= text.size() ? len : 1;
}

// Decodes without validating: D1 8F gives (0x11 << 6) | 0x0F = 0x44F, and a stray byte that counts
// as length 1 is returned as its own value.
char32_t utf8At(const std::string& text, std::size_t pos)
{
    const std::size_t len = utf8Length(text, pos);
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (len) {
    case 2: return char32_t((b(0) & 0x1F) << 6 | (b(1) & 0x3F));
    case 3: return char32_t((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
    case 4:
        return char32_t((b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6
                        | (b(3) & 0x3F));
    default: return b(0);
    }
}

bool isValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // Only the second byte has a narrowed range; every later byte must be a plain continuation
        // byte from 0x80 to 0xBF.
        unsigned char lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;            // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;            // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;            // nothing above U+10FFFF
        } else {
            // C0 and C1 would only give overlong two-byte forms, F5 to FF lie above U+10FFFF, and
            // 80 to BF cannot start a character.
            return false;
        }
        if (i + len > n)
            return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < lo || second > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < 0x80 || b > 0xBF)
                return false;
        }
        i += len;
    }
    return true;
}

// Besides ASCII white space this counts 0x1C to 0x1F, NEL, the no-break spaces, the line and
// paragraph separators and the other Unicode spaces.
bool isUnicodeSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string readExistingFileRw(const std::string& path)
{
    // The file content must be valid UTF-8, or a FileError with "UnicodeDecodeError" is thrown.
    std::string text = readRegularFile(path, Access::ReadWrite);
    if (!isValidUtf8(text))
        throw FileError("UnicodeDecodeError", "не удалось прочитать файл", path,
                        "the content is not UTF-8 text");
    return text;
}

bool hasReleaseLine(const std::string& text, char digit)
{
    // The head starts with a line break, so a line counts only when a line break comes before it;
    // a match then needs any one character but a line break, the digit and another line break.
    // With digit '6', "\nDISTRIB_RELEASE=1.6\n" matches at '.', '6', '\n'.
    static const std::string head = "\nDISTRIB_RELEASE=1";
    for (std::size_t pos = text.find(head); pos != std::string::npos;
         pos = text.find(head, pos + 1)) {
        const std::size_t any = pos + head.size();
        if (any >= text.size() || text[any] == '\n')
            continue;
        // The character after "1" may be multibyte; utf8Length steps over it whole.
        const std::size_t next = any + utf8Length(text, any);
        if (next + 1 < text.size() && text[next] == digit && text[next + 1] == '\n')
            return true;
    }
    return false;
}

std::optional<std::string> findUpdIsoEntry(const std::string& text, const std::string& release)
{
    const std::string marker = "[Release " + release + "]";
    static const std::string key = "updateISO=";
    for (std::size_t pos = text.find(marker); pos != std::string::npos;
         pos = text.find(marker, pos + 1)) {
        std::size_t p = pos + marker.size();
        // Any Unicode white space, line breaks included, may come between the marker, such as
        // "[Release 1.6]", and the key.
        while (p < text.size() && isUnicodeSpace(utf8At(text, p)))
            p += utf8Length(text, p);
        // When the key does not follow at once, the next occurrence of the marker is tried.
        if (text.compare(p, key.size(), key) != 0)
            continue;
        p += key.size();
        std::size_t end = p;
        // The value runs up to the next white space or the end of the text, and can be empty:
        // "updateISO=\n" gives "".
        while (end < text.size() && !isUnicodeSpace(utf8At(text, end)))
            end += utf8Length(text, end);
        return text.substr(p, end - p);
    }
    return std::nullopt;
}

} // namespace vexarelease::detail

namespace vexarelease {

std::string shellQuote(const std::string& value)
{
    std::string quoted = "'";
    // Each quote closes the quoted part, adds an escaped quote and reopens it, since nothing can
    // be escaped inside single quotes.
    for (const char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace vexarelease
