/*
 * Joins the build's configured site with fixed paths and hands finished addresses to
 * webPageOpener.
 */
#include "onboarding/vendorpages.h"

#include "app/numberfunctions.h"
#include "platform/desktopservices.h"

#include <QUrl>

QString vendorPageAddress(const QString& path)
{
    return QStringLiteral(CADENZIO_VENDOR_SITE) + path;
}

QString vendorPageShownAddress(const QString& path)
{
    const QUrl address(vendorPageAddress(path));
    // Removing the scheme leaves the two slashes in front: "//host/help" becomes "host/help" once
    // mid(2) has skipped them.
    return address.toString(QUrl::RemoveScheme).mid(2);
}

QString downloadPageAddress()
{
    return vendorPageAddress(QStringLiteral("/download/?x=")) + QString::fromStdString(randomHexByte());
}

QString supportAddress()
{
    return QStringLiteral(CADENZIO_SUPPORT_ADDRESS);
}

void openVendorPage(const QString& address)
{
    webPageOpener(QUrl(address));
}
