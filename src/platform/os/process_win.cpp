// CreateProcessW with the program named explicitly (no search of the program path list)
// and a command line holding only its quoted path. Only our standard handles are
// inherited: they are duplicated as inheritable and listed in the start-up attributes,
// so no other handle of ours (sockets, open downloads) reaches the game, whatever other
// threads are doing meanwhile.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/os_error.hpp"
#include "platform/os/process.hpp"

namespace vandel::os {
namespace {

class InheritableStdHandles {
 public:
  InheritableStdHandles() {
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      const HANDLE ours = ::GetStdHandle(ids[i]);
      HANDLE copy = nullptr;
      if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
          ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)) {
        handles_[i] = copy;
        list_.push_back(copy);
      }
    }
  }
  ~InheritableStdHandles() {
    for (HANDLE handle : list_) ::CloseHandle(handle);
  }
  InheritableStdHandles(const InheritableStdHandles&) = delete;
  InheritableStdHandles& operator=(const InheritableStdHandles&) = delete;

  HANDLE input() const { return handles_[0]; }
  HANDLE output() const { return handles_[1]; }
  HANDLE error() const { return handles_[2]; }
  std::vector<HANDLE>& list() { return list_; }

 private:
  HANDLE handles_[3] = {nullptr, nullptr, nullptr};
  std::vector<HANDLE> list_;
};

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
    ::HeapFree(::GetProcessHeap(), 0, list);
  }
};
using AttributeList =
    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// An attribute list naming the only handles the child may inherit.
AttributeList handle_list_attribute(std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::HeapAlloc(::GetProcessHeap(), 0, size));
  if (raw == nullptr) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!::InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
    const DWORD error = ::GetLastError();
    ::HeapFree(::GetProcessHeap(), 0, raw);
    ::SetLastError(error);
    return nullptr;
  }
  AttributeList list(raw);
  if (!::UpdateProcThreadAttribute(raw, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD error = ::GetLastError();
    list.reset();
    ::SetLastError(error);
  }
  return list;
}

}  // namespace

Status spawn_detached(const std::filesystem::path& executable) {
  const std::wstring path = executable.native();
  // A path cut short at an embedded NUL would name some other file; a quotation mark
  // (never valid in a Windows file name) would break the command line's quoting.
  if (path.empty() || path.find(L'\0') != std::wstring::npos ||
      path.find(L'"') != std::wstring::npos)
    return make_error(os_error_text(ERROR_INVALID_NAME));

  // Argument 0 in quotation marks: a path with spaces stays one argument. No escaping
  // applies to the program name, so nothing else is needed.
  std::wstring command_line = L"\"" + path + L"\"";

  InheritableStdHandles std_handles;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_handles.input();
  startup.StartupInfo.hStdOutput = std_handles.output();
  startup.StartupInfo.hStdError = std_handles.error();

  AttributeList attributes;
  const bool inherit = !std_handles.list().empty();
  if (inherit) {
    attributes = handle_list_attribute(std_handles.list());
    if (!attributes) return make_error(last_os_error_text());
    startup.lpAttributeList = attributes.get();
  }

  // No console of its own for a console program; a windowed game is unaffected.
  const DWORD flags = CREATE_NO_WINDOW | (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0);
  PROCESS_INFORMATION process{};
  // Null environment and directory: the child gets ours.
  if (!::CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                        flags, nullptr, nullptr, &startup.StartupInfo, &process))
    return make_error(last_os_error_text());
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

}  // namespace vandel::os
