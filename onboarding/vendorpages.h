#pragma once

#include <QString>

// The vendor's web pages: the site is the build's deployment setting (CADENZIO_VENDOR_SITE),
// only the paths are fixed. Pages open in the user's browser through the desktop layer;
// a failure to open one is ignored.

// The address of a page of the site: the site followed by path ("/help").
QString vendorPageAddress(const QString& path);

// The same address without its scheme ("www.example.org/help"), as the dialogs show it.
QString vendorPageShownAddress(const QString& path);

// The download page, "/download/?x=" and two new random hexadecimal digits each time.
QString downloadPageAddress();

// The vendor's support e-mail address.
QString supportAddress();

// Opens the address in the user's browser. GUI thread.
void openVendorPage(const QString& address);
