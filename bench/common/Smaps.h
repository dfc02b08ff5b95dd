#pragma once

// The benchmarks' reading of /proc/self/smaps, for their splits of the
// process's memory by kind of mapping.
#include <QByteArray>
#include <QFile>
#include <QList>

namespace Smaps {

// Calls add(mapping, field, kib) for every size line of every mapping of this
// process ("Rss", "Private_Dirty", ...). `mapping` is the mapping's name: a
// file path, "[heap]", "[stack]", "/memfd:..." or empty for an anonymous one.
template<typename Add>
void forEachSize(Add add)
{
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray mapping;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            mapping = fields.mid(5).join(' ');
        else if (fields.size() >= 3 && fields.at(0).endsWith(':') && fields.at(2) == "kB")
            add(mapping, fields.at(0).chopped(1), fields.at(1).toLongLong());
    }
}

} // namespace Smaps
