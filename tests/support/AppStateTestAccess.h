#pragma once

#include "models/AppState.h"

namespace ondrel {

// Reaches the state object's internal operations from tests.
struct AppStateTestAccess {
    // Writes a published property as the object's own operations would.
    template <typename T, typename V>
    static void publish(Published<T> &property, V &&value)
    {
        property.set(T(std::forward<V>(value)));
    }
    static void prepareBackend(AppState &state) { state.prepareBackend(); }
    static bool bundledBackendNeedsInstall(const AppState &state) { return state.bundledBackendNeedsInstall(); }
    static void writeBackendConfig(AppState &state) { state.writeBackendConfig(); }
    static AppState::ToolResult runTool(const QString &path, const QStringList &arguments)
    {
        return AppState::runTool(path, arguments);
    }
    static std::unique_ptr<QFile> prepareLogHandle(const AppState &state, const QString &path)
    {
        return state.prepareLogHandle(path);
    }
};

} // namespace ondrel
