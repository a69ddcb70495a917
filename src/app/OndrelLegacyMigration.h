#pragma once

// Adopts what the predecessor application left behind, before the state object exists.
// Both steps run at every launch, only fill gaps and never fail.
namespace ondrel::OndrelLegacyMigration {

void migrateUserDefaults();
void migrateApplicationSupport();

} // namespace ondrel::OndrelLegacyMigration
