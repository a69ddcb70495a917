#include "OndrelLegacyMigration.h"

namespace ondrel::OndrelLegacyMigration {

// Adopting the predecessor's data is not built yet: a launch starts from Ondrel's own data.
void migrateUserDefaults() {}

void migrateApplicationSupport() {}

} // namespace ondrel::OndrelLegacyMigration
