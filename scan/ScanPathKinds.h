#pragma once
// What the file system answered about each path during one scan, so that a path every category and every
// twin-folder test names again is asked of the file system once per scan. A scan takes the files as they were
// when it began (answers found valid are kept for the whole scan too); outside a scan nothing is kept. The
// answers belong to the thread that runs the scan: another thread asks the file system.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/FolderNames.h"

// Keeps answers on this thread for its lifetime (the scan worker holds one); they are dropped when the last scope
// of the thread ends.
class ScanPathKindScope {
 public:
  ScanPathKindScope();
  ~ScanPathKindScope();
  ScanPathKindScope(const ScanPathKindScope&) = delete;
  ScanPathKindScope& operator=(const ScanPathKindScope&) = delete;
};

// A text asked about in a memo of the scan, hashed once for the question and for keeping the answer found after
// it. It views the caller's text, which must outlive it.
struct ScanMemoKey {
  explicit ScanMemoKey(std::wstring_view text);
  std::wstring_view text;
  std::uint64_t hash;
};

// The kind kept for path (-1 missing, 0 folder, 1 anything else); nothing outside a scan or when not asked yet.
std::optional<int> KeptPathKind(const ScanMemoKey& path);
void KeepPathKind(const ScanMemoKey& path, int kind);

// What a folder resolved to during the scan: its names as the host listed them (null when it is missing or
// no folder), so that every path of the scan that passes through it asks the listing, not the file system.
// The kept answer is handed out as a pointer to what the memo holds (valid until the scan's answers are
// dropped): a share taken of each folder's names for every question was a further wait on memory per path.
const std::shared_ptr<const mx::FolderNames>* KeptFolder(const ScanMemoKey& folder);
void KeepFolder(const ScanMemoKey& folder, std::shared_ptr<const mx::FolderNames> names);

// For a text searched for a file, the lengths of its prefixes that end in one of the first two folder levels below
// a drive's root and could name a file there (longest first): every twin-folder test of the scan passes through the
// same few folders at the first level ("C:\\Program Files", its twin), and every file of a program through its
// folder at the second, each name of which was judged from the listing.
std::optional<std::vector<unsigned short>> KeptRootPrefixes(const ScanMemoKey& text);
void KeepRootPrefixes(const ScanMemoKey& text, std::vector<unsigned short> lengths);

// A number for the scan whose answers this thread keeps now, different for every scan of the process; 0 outside
// a scan.
std::uint64_t CurrentScanScope();
