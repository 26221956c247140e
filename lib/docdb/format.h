// Constants of the database file's header line, {"version":1,"jsonlines":1}.
#pragma once

namespace docdb {

// The database version written in every header.
inline constexpr int kDatabaseVersion = 1;
// The header's second key: it names the storage format (one JSON object per
// line, appended, compacted by rewriting). Fixed for all files ever written;
// changing it would make every existing file unreadable as a header.
inline constexpr char kFormatKey[] = "jsonlines";
inline constexpr int kFormatValue = 1;

}  // namespace docdb
