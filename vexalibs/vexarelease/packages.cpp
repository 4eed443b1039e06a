// Package file names, dpkg's status, gostsum's digest and the installation disc's label.
#include "vexarelease/packages.h"

#include "vexarelease/internal.h"

#include <vector>

namespace {

// Blank and tab are the only separators in a dpkg status line; the other white space in
// isWhiteSpace is not.
bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// ASCII white space: what \s matches in the installers' patterns.
bool isWhiteSpace(char c)
{
    return isBlankOrTab(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "^Status:[ \t]+\S+[ \t]+\S+[ \t]+installed[ \t]*$" for one line without its line break.
bool isInstalledStatusLine(const std::string& line)
{
    // A leading blank rejects the line, since the pattern anchors "Status:" at its start; a CR, VT
    // or FF inside a word rejects it too, while trailing blanks and tabs are simply skipped.
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (isBlankOrTab(line[pos])) {
            if (pos == 0)
                return false;
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !isBlankOrTab(line[pos])) {
            if (isWhiteSpace(line[pos]))
                return false;
            ++pos;
        }
        words.push_back(line.substr(start, pos - start));
    }
    // "Status: install ok installed" splits into four words and passes; "Status: deinstall ok
    // config-files" fails on the fourth word.
    return words.size() == 4 && words[0] == "Status:" && words[3] == "installed";
}

} // namespace

namespace vexarelease {

bool isInstallationDisc(const std::string& blkidOutput)
{
    return blkidOutput.find("LABEL=\"Astra smolensk amd64\"") != std::string::npos;
}

std::optional<std::string> packageNameOf(const std::string& fileName)
{
    using detail::utf8Length;
    // Leading line breaks are skipped, as "." matches no line break. The first other character
    // always belongs to the name, even a "_" or a multibyte UTF-8 character, and the underscore
    // search starts after it: "nginx_1.18_amd64.deb" gives "nginx", "_a_b" gives "_a".
    for (std::size_t i = 0; i < fileName.size(); i += utf8Length(fileName, i)) {
        if (fileName[i] == '\n')
            continue;
        const std::size_t underscore = fileName.find('_', i + utf8Length(fileName, i));
        // With no underscore after the first character there is none further on either, so no
        // later start could match.
        if (underscore == std::string::npos)
            return std::nullopt;
        return fileName.substr(i, underscore - i);
    }
    return std::nullopt;
}

bool isPackageFileName(const std::string& fileName)
{
    return !fileName.empty() && fileName.find('/') == std::string::npos
        && fileName.find('\0') == std::string::npos;
}

bool isDebianPackageName(const std::string& name)
{
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // The pattern needs a first character and at least one more, so "a" fails; the first character
    // can never be "-".
    if (name.size() < 2 || !lowerOrDigit(name.front()))
        return false;
    for (const char c : name)
        if (!lowerOrDigit(c) && c != '+' && c != '.' && c != '-')
            return false;
    return true;
}

std::optional<std::string> checkedPackageNameOf(const std::string& fileName)
{
    if (!isPackageFileName(fileName))
        return std::nullopt;
    std::optional<std::string> name = packageNameOf(fileName);
    if (!name || !isDebianPackageName(*name))
        return std::nullopt;
    return name;
}

bool statusSaysInstalled(const std::string& dpkgStatusOutput)
{
    std::size_t start = 0;
    // Using <= also examines the text after the last line break, an empty line when the output
    // ends with one, and empty output gives one empty line; start then steps to size() + 1 and the
    // loop ends.
    while (start <= dpkgStatusOutput.size()) {
        std::size_t end = dpkgStatusOutput.find('\n', start);
        if (end == std::string::npos)
            end = dpkgStatusOutput.size();
        if (isInstalledStatusLine(dpkgStatusOutput.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

std::string digestOf(const std::string& gostsumOutput)
{
    std::size_t end = 0;
    // Output that starts with white space yields an empty digest, which digestMatches never
    // accepts.
    while (end < gostsumOutput.size() && !isWhiteSpace(gostsumOutput[end]))
        ++end;
    return gostsumOutput.substr(0, end);
}

bool digestMatches(const std::string& digest, const std::string& reference)
{
    return !digest.empty() && !reference.empty() && digest == reference;
}

} // namespace vexarelease
