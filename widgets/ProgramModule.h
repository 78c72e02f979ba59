#pragma once

#include <QString>

#include <stdexcept>

// Parts of the program that only some sessions use (the copy check's statistics charts) live in
// modules loaded when first used, so that their libraries cost nothing at start.
namespace program_module {

// Where the modules are installed, relative to the program: BINDIR/../LIBDIR/marlek-control. The
// build tree keeps the same layout.
QString defaultFolder();

// The function `symbol` of the module `name` (the file libNAME.so in `folder`). The module is
// loaded on the first call and stays loaded. Throws std::runtime_error, naming the file and the
// reason, when it cannot be loaded or lacks the function.
void* function(const QString& folder, const QString& name, const char* symbol);

// The same, typed: `Function` is the exported function's pointer type.
template <class Function>
Function typedFunction(const QString& folder, const QString& name, const char* symbol) {
    return reinterpret_cast<Function>(function(folder, name, symbol));
}

} // namespace program_module
