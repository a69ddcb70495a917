#pragma once

#include <QFile>
#include <QtTest>

namespace ondrel::test {

// A figure of this process's memory from /proc/self/status ("VmHWM", "VmSize"), in KiB; -1
// when it cannot be read.
inline qint64 processStatusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Measures how far the peak of resident memory rises above where it stands when this is made:
// the kernel's peak is reset first, so what earlier work needed does not hide a rise.
class PeakMemoryRise {
public:
    PeakMemoryRise()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_start = processStatusKiB("VmRSS");
    }

    // False when the peak could not be reset; a test then cannot tell what its own work needed.
    // Nor under AddressSanitizer, which keeps freed memory aside for a while: there the peak
    // tells how much was allocated in all, not how much was held at once.
    bool isMeasuring() const
    {
#if defined(__SANITIZE_ADDRESS__)
        return false;
#else
        return m_reset && m_start >= 0;
#endif
    }

    qint64 riseMiB() const { return (processStatusKiB("VmHWM") - m_start) / 1024; }

private:
    bool m_reset = false;
    qint64 m_start = -1;
};

} // namespace ondrel::test
