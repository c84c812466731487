#pragma once
// The capture date a camera writes into a photograph's Exif data.
//
// Copying photographs from a phone or a memory card gives every file the time of the copy, so
// the file's last-write time says nothing about which photograph is older. The camera's own
// record does: DateTimeOriginal (tag 0x9003 in the Exif sub-directory), else DateTime (tag
// 0x0132 in the first directory), both written "YYYY:MM:DD HH:MM:SS" in the camera's local
// time.
//
// Read from a JPEG's APP1 "Exif" segment or from a TIFF file's own directories, either byte
// order. Every offset and count is checked against the data actually present: a damaged or
// hostile file gives no date, never a read outside the data.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

namespace varnel {

// The capture date of the picture data on `device` (read from its start), or an invalid
// QDateTime when it carries none that parses.
QDateTime ExifCaptureDate(QIODevice& device);
// The same for a file; invalid when it cannot be read or carries no date.
QDateTime ExifCaptureDate(const QString& path);

// The capture date inside one TIFF structure (byte-order mark, 42, directories), as an Exif
// segment holds it after its "Exif\0\0" header.
QDateTime ExifDateFromTiff(const QByteArray& tiff);

// "YYYY:MM:DD HH:MM:SS" (a trailing NUL or blanks allowed) as local time; invalid for the
// blank or all-zero dates cameras write when their clock was never set.
QDateTime ParseExifDateTime(const QByteArray& text);

} // namespace varnel
