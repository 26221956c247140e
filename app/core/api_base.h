// The server's API base address: compiled in, overridable by the environment
// variable ZARVEK_API_BASE (for a local server or a test). Shared by every
// HTTP client that talks to the organisation's server.
#pragma once

#include <QString>

// The base address without a trailing "/", e.g. "https://host/test/api".
QString apiBaseUrl();
