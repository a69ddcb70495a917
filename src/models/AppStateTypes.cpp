/*
 * Gives each section its title and symbol name from one table, and hashes the value types for use
 * in Qt's hash containers. Titles are turned into sections and back through the same table, so a
 * title changed there changes both directions together. A text that matches no title gives no
 * section.
 */
#include "AppStateTypes.h"

namespace ondrel {
namespace {

struct SectionInfo {
    Section::Case value;
    const char16_t *title;
    const char16_t *systemImage;
};

// The rows must stand in the order of Section::Case, because infoFor uses the value as an index:
// users is 3 and finds the fourth row. A case added without its row would read the wrong entry or
// past the end.
constexpr SectionInfo sectionTable[] = {
    {Section::overview, u"Overview", u"play.rectangle"},
    {Section::library, u"Library", u"folder"},
    {Section::external, u"External", u"externaldrive"},
    {Section::users, u"Users", u"person.2"},
    {Section::remoteAccess, u"Remote Access", u"network"},
    {Section::setup, u"Setup", u"gearshape.2"},
    {Section::diagnostics, u"Diagnostics", u"stethoscope"},
    {Section::settings, u"Settings", u"gearshape"},
};

const SectionInfo &infoFor(Section::Case value)
{
    return sectionTable[static_cast<int>(value)];
}

} // namespace

std::optional<Section> Section::fromRawValue(QStringView rawValue)
{
    for (const SectionInfo &info : sectionTable) {
        if (rawValue == QStringView(info.title))
            return Section(info.value);
    }
    return std::nullopt;
}

QString Section::rawValue() const
{
    return QString::fromUtf16(infoFor(m_case).title);
}

QString Section::systemImage() const
{
    return QString::fromUtf16(infoFor(m_case).systemImage);
}

// Equal sections have equal titles and therefore equal hashes.
size_t qHash(Section section, size_t seed)
{
    return qHash(section.rawValue(), seed);
}

// Hashes the same three fields that the defaulted == compares; equal values must give equal
// hashes.
size_t qHash(const MovieTechnicalInfo &info, size_t seed)
{
    return qHashMulti(seed, info.codec, info.resolution, info.quality);
}

size_t qHash(const ViewerAccount &account, size_t seed)
{
    return qHashMulti(seed, account.username, account.readOnly);
}

size_t qHash(const ActiveViewerSession &session, size_t seed)
{
    return qHashMulti(seed, session.username, session.role, session.ip, session.remote, session.state, session.title,
                      session.quality, session.lastSeen, session.bytesSent);
}

size_t qHash(const FolderAvailability &availability, size_t seed)
{
    return qHashMulti(seed, availability.path, availability.available);
}

} // namespace ondrel
