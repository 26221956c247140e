#include "core/api_base.h"

#include <QtGlobal>

#ifndef ZARVEK_API_BASE_DEFAULT
#define ZARVEK_API_BASE_DEFAULT "https://api.zarvek.uz/test/api"
#endif

QString apiBaseUrl() {
    QString base = qEnvironmentVariable("ZARVEK_API_BASE").trimmed();
    if (base.isEmpty()) base = QStringLiteral(ZARVEK_API_BASE_DEFAULT);
    // Paths are joined as base + "/path"; a trailing slash would double it.
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}
