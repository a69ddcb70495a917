#pragma once

#include "formats/ActivityStatus.h"
#include "formats/LibraryMovie.h"
#include "formats/ViewerList.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ondrel {

// The window's sections, in sidebar order. The raw value is the title.
class Section {
public:
    enum Case { overview, library, external, users, remoteAccess, setup, diagnostics, settings };

    constexpr Section(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static constexpr std::array<Section, 8> allCases()
    {
        return {overview, library, external, users, remoteAccess, setup, diagnostics, settings};
    }
    // Exactly one of the eight titles, compared whole and case-sensitively.
    static std::optional<Section> fromRawValue(QStringView rawValue);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString systemImage() const;

private:
    Case m_case;
};

size_t qHash(Section section, size_t seed = 0);

// Technical facts of one movie file.
struct MovieTechnicalInfo {
    QString codec;
    QString resolution;
    QString quality;

    friend bool operator==(const MovieTechnicalInfo &, const MovieTechnicalInfo &) = default;
};

// Whether a movie folder can be reached now.
struct FolderAvailability {
    QString path;
    bool available = false;

    QString id() const { return path; }
    friend bool operator==(const FolderAvailability &, const FolderAvailability &) = default;
};

// What the last export or restore of a configuration backup came to: the line that says so and
// whether it failed.
struct BackupOutcome {
    QString message;
    bool failed = false;

    friend bool operator==(const BackupOutcome &, const BackupOutcome &) = default;
};

size_t qHash(const MovieTechnicalInfo &info, size_t seed = 0);
size_t qHash(const ViewerAccount &account, size_t seed = 0);
size_t qHash(const ActiveViewerSession &session, size_t seed = 0);
size_t qHash(const FolderAvailability &availability, size_t seed = 0);

} // namespace ondrel
