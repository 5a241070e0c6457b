#pragma once
// How two pieces of recognised text become one: settled text followed by the next piece, with
// exactly one space between them. A pure function; callable from any thread.

#include <QString>

namespace ondrix {

struct AnalyzerJoin
{
    // `b` without the spaces and tabs at its ends (line breaks stay), after `a` and one space,
    // unless `a` already ends with a space. Either alone when the other is empty. `a` is never
    // trimmed.
    static QString join(const QString &a, const QString &b);
};

} // namespace ondrix
