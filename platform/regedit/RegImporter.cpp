/*
 * Applies a parsed RegScript to the registry inside one reg::Transaction sized by the operation
 * count. Apply walks the operations in file order and keeps the key opened by the last CreateKey
 * as the target of the value operations after it. A run of consecutive SetValue operations goes to
 * reg::SetValuesTaking in one call through the Values feed, which moves each name and its data out
 * of the script. The first failure ends the walk with a message naming the line, the key and the
 * reason, and ApplyRegScript returns that message without committing.
 */
#include "platform/regedit/RegImporter.h"

#include "platform/base/Text.h"
#include "platform/regedit/RegErrorText.h"
#include "platform/registry/RegistryBulk.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/ValueLine.h"

namespace mx {

namespace {

std::string Failure(const RegOperation& op, std::wstring_view valueName, const char* what, LONG rc) {
  std::wstring name(RegRootName(op.root));
  if (!op.path.empty()) name.append(L"\\").append(op.path.view());
  return "line " + std::to_string(op.line) + ": cannot " + what + " " + WideToUtf8(name) +
         (op.kind == RegOperationKind::SetValue || op.kind == RegOperationKind::DeleteValue
              ? " value \"" + WideToUtf8(valueName) + "\""
              : std::string()) +
         ": " + RegErrorText(rc);
}

// Splits the path at its last backslash: "Software\A\B" opens "Software\A" and deletes "B" with
// its subtree; a path without a backslash opens the root itself as the parent.
LONG DeleteTree(const RegOperation& op, REGSAM view) {
  const std::wstring_view path = op.path;
  const size_t slash = path.rfind(L'\\');
  const std::wstring parentPath(slash == std::wstring_view::npos ? std::wstring_view() : path.substr(0, slash));
  const std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
  CRegistryKey parent(nullptr);
  LONG rc = win::RegOpenKeyEx(op.root, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, parent.Receive());
  if (rc == ERROR_SUCCESS) rc = win::SHDeleteKey(parent.Handle(), name.c_str());
  // Deleting what is not there is what the file asked for.
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The values a run of the script's operations sets on one key, handed over with their names and data.
class Values : public reg::ValueFeed {
 public:
  Values(RegScript& script, size_t first) : script_(script), next_(first) {}
  // Hands out SetValue operations from next_ until the end of the script or the first operation of
  // another kind, which ends the run.
  reg::TakenValue* Next() override {
    if (next_ >= script_.size() || script_[next_].kind != RegOperationKind::SetValue) return nullptr;
    RegOperation& op = script_[next_];
    current_ = next_++;
    // The name is copied here because valueName is moved into value_ on the next line.
    if (!op.rawLine.empty()) rawLines_.push_back({op.valueName.str(), current_});
    value_ = {std::move(op.valueName), op.type, std::move(op.data)};
    return &value_;
  }
  // The values handed over with their line in the registry file: each name and its operation.
  const std::vector<std::pair<std::wstring, size_t>>& rawLines() const { return rawLines_; }
  // The operation last handed over, and the name it had: the one that failed when the call did.
  const RegOperation& current() const { return script_[current_]; }
  // Read from value_, since the operation's own valueName was moved out of it.
  std::wstring_view currentName() const { return value_.name; }
  // Index of the first operation not handed out, where Apply resumes.
  size_t end() const { return next_; }

 private:
  RegScript& script_;
  size_t next_, current_ = 0;
  reg::TakenValue value_;
  std::vector<std::pair<std::wstring, size_t>> rawLines_;
};

std::string Apply(RegScript& script, REGSAM view) {
  CRegistryKey current(nullptr);
  // Reused for every operation, so each call gets a terminated string without a new buffer per
  // line.
  std::wstring text;  // a path or a name with its terminator, for the calls
  for (size_t i = 0; i < script.size();) {
    const RegOperation& op = script[i];
    switch (op.kind) {
      case RegOperationKind::CreateKey: {
        text.assign(op.path.view());
        // Receive replaces the handle of the previous key, so later value lines go to this one.
        LONG rc = win::RegCreateKeyEx(op.root, text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS | view, nullptr, current.Receive(), nullptr);
        if (rc != ERROR_SUCCESS) return Failure(op, {}, "create", rc);
        ++i;
        break;
      }
      case RegOperationKind::DeleteKey: {
        // The key left open by the last CreateKey is released before any tree is deleted.
        current.Close();
        if (LONG rc = DeleteTree(op, view); rc != ERROR_SUCCESS) return Failure(op, {}, "delete", rc);
        ++i;
        break;
      }
      case RegOperationKind::SetValue: {
        Values values(script, i);
        if (LONG rc = reg::SetValuesTaking(current.Handle(), values, script.storage()); rc != ERROR_SUCCESS)
          return Failure(values.current(), values.currentName(), "set", rc);
        // Raw lines are kept only after the whole run is set, so each value already exists under
        // the key; rawLine itself was not moved out of the operation.
        for (const auto& [name, at] : values.rawLines()) {
          const reg::TreeBytes& line = script[at].rawLine;
          const std::string_view bytes(reinterpret_cast<const char*>(line.data()), line.size());
          if (LONG rc = reg::KeepValueLine(current.Handle(), name, bytes); rc != ERROR_SUCCESS)
            return Failure(script[at], name, "keep the raw line of", rc);
        }
        // Skips past the whole run the feed consumed.
        i = values.end();
        break;
      }
      case RegOperationKind::DeleteValue: {
        text.assign(op.valueName.view());
        LONG rc = win::RegDeleteValue(current.Handle(), text.c_str());
        // A value that is not there already counts as deleted, as DeleteTree treats a missing key.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Failure(op, op.valueName, "delete", rc);
        ++i;
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::string ApplyRegScript(RegScript& script, REGSAM view) {
  reg::Transaction transaction(script.size());
  if (std::string error = Apply(script, view); !error.empty()) return error;  // rolled back by the transaction
  // ERROR_IO_PENDING is accepted alongside ERROR_SUCCESS; anything else is reported with the
  // registry's last error.
  if (LONG rc = transaction.Commit(); rc != ERROR_SUCCESS && rc != ERROR_IO_PENDING)
    return "the import could not be saved: " + WideToUtf8(reg::LastRegistryError()) + " (" + RegErrorText(rc) + ")";
  return {};
}

}  // namespace mx
