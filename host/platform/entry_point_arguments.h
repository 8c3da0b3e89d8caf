#pragma once

#include <QByteArray>
#include <QByteArrayList>

namespace oxlen::host {

// One command-line argument as UTF-8: at most 32,767 bytes of it, and empty when those bytes are
// not well-formed UTF-8 (overlong forms and encoded surrogates included).
QByteArray argumentToUtf8(const char* argument);

// The process's arguments without the program name, each through argumentToUtf8.
QByteArrayList EntryPointArguments(int argc, char** argv);

}  // namespace oxlen::host
