#pragma once

#include "quillo/tickwell/TickwellExport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tickwell {

// Where a host keeps a control's stored properties as named values.
class TICKWELL_EXPORT PropertyBag {
public:
    virtual ~PropertyBag();

    // The value stored under name, or defaultValue when there is none.
    virtual QVariant read(const QString& name, const QVariant& defaultValue) const = 0;

    // Stores value under name. A value equal to defaultValue is not stored, and any value stored
    // earlier under that name is dropped, so that reading it back gives the default again.
    virtual void write(const QString& name, const QVariant& value, const QVariant& defaultValue) = 0;
};

// A property bag in memory that keeps its values in the order they were first written.
class TICKWELL_EXPORT MemoryPropertyBag : public PropertyBag {
public:
    using Entry = QPair<QString, QVariant>;

    QVariant read(const QString& name, const QVariant& defaultValue) const override;
    void write(const QString& name, const QVariant& value, const QVariant& defaultValue) override;

    // The stored values, in order.
    const QList<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};

} // namespace tickwell
