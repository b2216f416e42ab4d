#pragma once

#include <QByteArray>
#include <QStringView>

// The address as a browser sends it: blanks and control characters around it
// dropped, tabs and line breaks in it removed, the fragment left off, a
// non-ASCII host name in its ASCII form, and in the rest every character a
// request line may not hold percent-encoded from its UTF-8 bytes. A user
// name and password in the address are not sent. A "%XX"
// already there is kept, so encoding an encoded address changes nothing. In
// an http or https address a '\' is a '/', as browsers read it.
namespace address
{

QByteArray forRequest(QStringView typed);

} // namespace address
