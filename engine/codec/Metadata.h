#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

// What the camera wrote about one picture, carried into the outputs made from it: the Exif structure
// (from its byte-order mark: dates, exposure, lens, GPS, maker notes), the XMP packet, the colour
// profile when the decoded pixels are still in it, and a stereo camera's multi-picture attributes.
struct Metadata {
    // One attribute of a multi-picture file's picture (base viewpoint, convergence angle, baseline
    // length, ...): its TIFF type and count, the value big-endian.
    struct MpAttribute {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        QByteArray value;
        bool operator==(const MpAttribute& other) const
        {
            return tag == other.tag && type == other.type && count == other.count && value == other.value;
        }
    };

    QByteArray exif;
    QByteArray xmp;
    QByteArray icc;
    std::vector<MpAttribute> mpAttributes;

    bool IsEmpty() const { return exif.isEmpty() && xmp.isEmpty() && icc.isEmpty() && mpAttributes.empty(); }
    bool operator==(const Metadata& other) const
    {
        return exif == other.exif && xmp == other.xmp && icc == other.icc
            && mpAttributes == other.mpAttributes;
    }

    // The metadata of a whole picture file (JPEG, PNG, TIFF or WebP; the others hold none we keep).
    // The colour profile is kept only where the decoders leave the pixels in it: one that describes
    // sRGB, or an RGB one they cannot convert from. Empty when there is none or it cannot be parsed.
    static Metadata Read(const QByteArray& file);

    // The Exif orientation (1 to 8) the Exif structure holds; 1 when none.
    int Orientation() const;

    // The segments to put after a JPEG's start (and JFIF) segment for a picture of w x h: APP1 Exif
    // saying upright, the dimensions as written and no thumbnail; APP1 XMP likewise; APP2 colour
    // profile. What does not fit a segment is left out. Empty when there is nothing to write.
    QByteArray JpegHead(int nWidth, int nHeight) const;
    // An encoded PNG of w x h with the same metadata in it; the PNG as it was when nothing can be added.
    QByteArray IntoPng(const QByteArray& png, int nWidth, int nHeight) const;
    // The Exif structure alone as written for w x h (empty when there is none).
    QByteArray ExifFor(int nWidth, int nHeight) const;

    // The parallax a 3D camera chose, from the maker note of this picture's Exif: a Fujifilm
    // camera's tag 0xB211 (a signed rational, in the second picture of its MPO files), or the
    // Nintendo 3DS's float at byte 0x28 of its camera information (maker note tag 0x1101). Viewers
    // shift the eyes by width / 100 x parallax. nullopt when the Exif holds neither.
    std::optional<double> FujifilmParallax() const;
    std::optional<double> Nintendo3dsParallax() const;
    // The same metadata with the parallax that either maker note records set to dParallax (the note's
    // layout unchanged); as it was when it records none or the note cannot be rewritten.
    Metadata WithParallax(double dParallax) const;
    // Formats that keep their data in XMP properties (a second picture, sound, a panorama's place)
    // read and write them here, through the one XMP parser.
    // The simple properties of one namespace in the packet, by name; empty when it cannot be parsed.
    static std::map<QByteArray, QByteArray> XmpValues(const QByteArray& packet, const char* nameSpace);
    // The packet without the properties of these namespaces; as it was when it cannot be parsed.
    static QByteArray XmpWithout(const QByteArray& packet, const std::vector<const char*>& nameSpaces);
    struct XmpProperty {
        const char* nameSpace;
        const char* prefix; // used when the namespace is not known yet
        const char* name;
        QByteArray value;
    };
    // The packet (a new one when empty) with these simple properties set; empty when it cannot be
    // parsed or written.
    static QByteArray XmpWith(const QByteArray& packet, const std::vector<XmpProperty>& properties);
};
