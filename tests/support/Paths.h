#pragma once
// Where the build put things, for tests that load the plug-in or read sources.
namespace testsupport {
inline const char* pluginPath() {
    return BLAZONET_PLUGIN_PATH;
}
inline const char* sourceDir() {
    return BLAZONET_SOURCE_DIR;
}
inline const char* binaryDir() {
    return BLAZONET_BINARY_DIR;
}
} // namespace testsupport
