/*
 * The constants are inline and constexpr, so sources that include this header share one definition
 * of each and nothing is built at start-up. The text in braces is what addresses a stored value: a
 * constant can be renamed freely, while changing its text makes values already saved under the old
 * key unreachable.
 */
#pragma once

#include <QLatin1StringView>

// Every key of the application's settings store, named once.
namespace ondrel::keys {

inline constexpr QLatin1StringView movieFolders{"OndrelMovieFolders"};
// The one key here without the prefix the others share. It addresses an entry saved under that
// other name, so bringing it into line with the rest would look up a different entry.
inline constexpr QLatin1StringView predecessorMovieFolders{"QuorvelMovieFolders"};
inline constexpr QLatin1StringView externalFolder{"OndrelExternalFolder"};
inline constexpr QLatin1StringView localAccessEnabled{"OndrelLocalAccessEnabled"};
inline constexpr QLatin1StringView webFollowsVeskTheme{"OndrelWebFollowsVeskTheme"};
inline constexpr QLatin1StringView startAtLaunch{"OndrelStartAtLaunch"};
inline constexpr QLatin1StringView keepAwake{"OndrelKeepAwake"};
inline constexpr QLatin1StringView externalAccessConfirmed{"OndrelExternalAccessConfirmed"};
inline constexpr QLatin1StringView externalAccessConfirmedDate{"OndrelExternalAccessConfirmedDate"};
inline constexpr QLatin1StringView remoteStreamingQuality{"OndrelRemoteStreamingQuality"};
inline constexpr QLatin1StringView streamingStartupBufferSeconds{"OndrelStreamingStartupBufferSeconds"};
inline constexpr QLatin1StringView scheduledLibraryRefresh{"OndrelScheduledLibraryRefresh"};
inline constexpr QLatin1StringView maintenanceMode{"OndrelMaintenanceMode"};
inline constexpr QLatin1StringView lastBackupDate{"OndrelLastBackupDate"};
inline constexpr QLatin1StringView importedThemes{"OndrelImportedThemes"};
inline constexpr QLatin1StringView activeThemeID{"OndrelActiveThemeID"};
inline constexpr QLatin1StringView lastScheduledScanDate{"OndrelLastScheduledScanDate"};
inline constexpr QLatin1StringView lastUpdateCheck{"OndrelLastUpdateCheck"};
// The zone that completes a bare DuckDNS account name.
inline constexpr QLatin1StringView duckDNSZone{"OndrelDuckDNSZone"};
// Where a runtime archive missing from the resources may be fetched, and the digests it must have.
inline constexpr QLatin1StringView runtimeDownloadHost{"OndrelRuntimeDownloadHost"};
// One digest per archive: each runtime has its own key, while the host above serves both.
inline constexpr QLatin1StringView pythonDownloadSHA256{"OndrelPythonDownloadSHA256"};
inline constexpr QLatin1StringView caddyDownloadSHA256{"OndrelCaddyDownloadSHA256"};

} // namespace ondrel::keys
