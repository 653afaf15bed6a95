#include "UserUnitFormat.h"

#include "Layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

UserUnitFormat UserUnitFormat::Of(const Library &library)
{
    UserUnitFormat format;
    const double units = library.dbUnitInUserUnits;
    if (!(units > 0))
        return format;
    format.factor = units;
    while (format.decimals < 12) {
        const double steps = units * std::pow(10.0, format.decimals);
        if (std::abs(steps - std::round(steps)) <= 1e-6 * std::max(1.0, steps))
            break;
        ++format.decimals;
    }
    if (library.dbUnitInMeters > 0) {
        const double metres = library.dbUnitInMeters / units;
        static const std::pair<double, const char *> names[] = {{1, "m"}, {1e-3, "mm"}, {1e-6, "µm"}, {1e-9, "nm"}, {1e-12, "pm"}};
        for (const auto &[size, name] : names)
            if (std::abs(metres - size) <= 1e-6 * size)
                format.unit = QLatin1Char(' ') + QString::fromUtf8(name);
    }
    return format;
}

QString UserUnitFormat::Number(double databaseUnits) const
{
    return QString::number(databaseUnits * factor, 'f', decimals);
}
