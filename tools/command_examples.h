// The examples of the commands whose example names a folder or a program: they are given in the
// terms of the system the tool is built for (command_examples_posix.cpp, _win.cpp), so that a
// Windows user's help shows a Windows folder and a Linux user's a Linux directory.
#pragma once

namespace tls1 {
namespace tool {

extern const char* const kGenerateExample;
extern const char* const kEnsureExample;

}  // namespace tool
}  // namespace tls1
