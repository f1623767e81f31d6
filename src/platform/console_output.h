#pragma once
// Lines for whoever started the program from a console or a script. The
// program is a window program, so Windows gives it no console of its own:
// a standard output handed to it (a pipe or a file) is used as it is,
// otherwise the console of the parent process is attached, when there is
// one. With neither, the lines go nowhere.
#include <string_view>

namespace tavrin {

class ConsoleOutput {
 public:
  ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Writes the text and a line end: UTF-16 to a console, UTF-8 to a pipe or
  // a file. False when there is nowhere to write or the write failed.
  bool WriteLine(std::wstring_view text);

 private:
  void* handle_ = nullptr;
  bool console_ = false;
};

}  // namespace tavrin
