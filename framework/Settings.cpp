#include "framework/Settings.h"

#include "framework/MessageBox.h"

namespace {

QString& registryKey()
{
    static QString key;
    return key;
}

} // namespace

void AfxSetRegistryKey(const QString& strRegistryKey)
{
    registryKey() = strRegistryKey;
}

QString AfxGetRegistryKey()
{
    return registryKey();
}

std::unique_ptr<QSettings> AfxOpenProfile()
{
    return std::make_unique<QSettings>(registryKey(), AfxGetAppName());
}
