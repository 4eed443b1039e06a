#pragma once
// Reference checksums of the update image and of the program's own package files.
#include "vexarelease/osrelease.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vexarelease {

// Package file name -> reference digest, iterated in installation order.
class PackageTable {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    PackageTable() = default;
    PackageTable(std::initializer_list<Entry> entries) : m_entries(entries) {}
    explicit PackageTable(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    bool contains(const std::string& fileName) const { return find(fileName) != nullptr; }
    // Digest of a file name, or null when the table has no such file.
    const std::string* find(const std::string& fileName) const
    {
        for (const Entry& e : m_entries)
            if (e.first == fileName)
                return &e.second;
        return nullptr;
    }
    // Digest of a file name; throws std::out_of_range when the table has no such file.
    const std::string& at(const std::string& fileName) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace vexarelease

// Every digest is the gostsum form (64 hex digits) or empty where no reference is carried.
// An empty reference never matches a file.
struct OSRelease::Hash {
    static bool hashGottenFromHashfile;
    static std::string updISO;
    static std::map<double, std::string> updISO_versions;

    static const vexarelease::PackageTable packages_apache_14;
    static const vexarelease::PackageTable packages_printctl_14;
    static const vexarelease::PackageTable packages_qt_14;
    static const vexarelease::PackageTable packages_apache_15;
    static const vexarelease::PackageTable packages_printctl_15;
    static const vexarelease::PackageTable packages_qt_15;
    static const vexarelease::PackageTable packages_apache_16;
    static const vexarelease::PackageTable packages_printctl_16;
    static const vexarelease::PackageTable packages_qt_16;
};
