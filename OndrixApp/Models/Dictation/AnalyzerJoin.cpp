#include "OndrixApp/Models/Dictation/AnalyzerJoin.h"

namespace ondrix {
namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString AnalyzerJoin::join(const QString &a, const QString &b)
{
    qsizetype start = 0;
    qsizetype end = b.size();
    while (start < end && isSpaceOrTab(b[start]))
        ++start;
    while (end > start && isSpaceOrTab(b[end - 1]))
        --end;
    const QString trimmed = b.mid(start, end - start);
    if (a.isEmpty())
        return trimmed;
    if (trimmed.isEmpty())
        return a;
    return a.endsWith(u' ') ? a + trimmed : a + u' ' + trimmed;
}

} // namespace ondrix
