#include "uTiffG4Encoder.h"

#include <cstdio>
#include <exception>

namespace TiffPages {
namespace {

// The G4 encoder below writes a TIFF of one strip through these procedures into a file
// that exists only as positions: the strip's bytes, written while Collecting, are
// appended to the scratch file; the header and the directory are counted and dropped.
struct TG4Sink {
  TG4Sink(TSpool& Spool, uint64_t Limit) : Spool(Spool), Limit(Limit) {}
  TSpool& Spool;
  const uint64_t Limit;    // more coded bytes than this: give up
  uint64_t Position = 0, End = 0;
  bool Collecting = false;
  uint64_t Start = 0;      // where the strip begins in the file
  uint64_t Kept = 0;       // bytes of the strip passed to the scratch file
  bool GaveUp = false;     // over the limit, or a write that does not extend the strip
  std::exception_ptr SpoolFailure;
};

tmsize_t SinkRead(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t SinkWrite(thandle_t Handle, void* Data, tmsize_t Size) {
  TG4Sink& Sink = *static_cast<TG4Sink*>(Handle);
  if (Size < 0) return -1;
  if (Sink.Collecting) {
    if (Sink.GaveUp || Sink.SpoolFailure || Sink.Position != Sink.Start + Sink.Kept ||
        uint64_t(Size) > Sink.Limit - Sink.Kept) {
      Sink.GaveUp = true;
      return -1;
    }
    // libtiff is C: an exception must not pass through it.
    try {
      Sink.Spool.Write(Data, size_t(Size));
    } catch (const TSpoolError&) {
      Sink.SpoolFailure = std::current_exception();
      return -1;
    }
    Sink.Kept += uint64_t(Size);
  }
  Sink.Position += uint64_t(Size);
  Sink.End = std::max(Sink.End, Sink.Position);
  return Size;
}

toff_t SinkSeek(thandle_t Handle, toff_t Offset, int Whence) {
  TG4Sink& Sink = *static_cast<TG4Sink*>(Handle);
  if (Whence == SEEK_CUR) Offset += Sink.Position;
  else if (Whence == SEEK_END) Offset += Sink.End;
  Sink.Position = Offset;
  return Offset;
}

int SinkClose(thandle_t) { return 0; }
toff_t SinkSize(thandle_t Handle) { return static_cast<TG4Sink*>(Handle)->End; }
int SinkMap(thandle_t, void**, toff_t*) { return 0; }
void SinkUnmap(thandle_t, void*, toff_t) {}

}  // namespace


// A bilevel page that cannot be copied (fax data in several strips or in tiles, bilevel
// LZW, PackBits or uncompressed data) is coded again as one G4 stream with libtiff's own
// encoder, row by row straight into the scratch file: scans of typed or written pages
// take a third or less of the room Flate needs. G4 that would need more room than the samples themselves (noise, fine
// dithering) is given up, and so is a page whose encoder fails: the caller compresses
// those with Flate. Unreadable when the page's data cannot be decoded.
TG4Result EncodeG4(TIFF* Tif, const TDirectory& D, TPageImage& Page, TSpool& Spool, TPageRaster* Raster) {
  if (Raster) Raster->Start(D.Width, D.Height, 1);
  const bool Inverse = D.Photometric == PHOTOMETRIC_MINISBLACK;
  const uint64_t SpoolStart = Spool.Size();
  TG4Sink Sink{Spool, RowBytes(D.Width, 1, 1) * D.Height};
  // The encoder reports through the reader's error handler: whatever it reports is taken
  // back from TiffFailed, which stays the reader's.
  const bool ReaderFailed = TiffFailed;
  TTiffHandle Out(TIFFClientOpen("G4", "w", &Sink, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize,
                                 SinkMap, SinkUnmap));
  bool Coding = Out != nullptr;
  if (Coding) {
    TIFF* O = Out.get();
    Coding = TIFFSetField(O, TIFFTAG_IMAGEWIDTH, D.Width) && TIFFSetField(O, TIFFTAG_IMAGELENGTH, D.Height) &&
             TIFFSetField(O, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(O, TIFFTAG_SAMPLESPERPIXEL, 1) &&
             TIFFSetField(O, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(O, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
             TIFFSetField(O, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
             TIFFSetField(O, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
             TIFFSetField(O, TIFFTAG_ROWSPERSTRIP, D.Height) &&
             // The coded data is passed on in pieces of 64 KiB; by default libtiff would
             // buffer as much as the page's samples.
             TIFFWriteBufferSetup(O, nullptr, tmsize_t(1) << 16);
  }
  TiffFailed = ReaderFailed;
  Sink.Collecting = true;
  Sink.Start = Sink.End;
  // The samples go in as they are (0 the colour that fax codes call white); the
  // photometric goes into the PDF as BlackIs1. Rows reach the encoder only while the
  // reader has reported nothing.
  uint32_t Y = 0;
  auto Code = [&](unsigned char* Row) {
    if (Raster) Raster->PutBits(Y, Row, Inverse);
    Coding = Coding && TIFFWriteScanline(Out.get(), Row, Y++, 0) == 1 && !TiffFailed && !Sink.GaveUp &&
             !Sink.SpoolFailure;
    TiffFailed = false;
    return Coding;
  };
  const bool Read = ReadRows(Tif, D, 1, 1, Code);
  const bool ReadFailed = TiffFailed;
  if (Read && Coding)
    Coding = TIFFFlushData(Out.get()) == 1 && !TiffFailed && !Sink.GaveUp && !Sink.SpoolFailure;
  Sink.Collecting = false;
  Out.reset();  // writes the directory, which the sink drops
  TiffFailed = ReadFailed;
  if (Sink.SpoolFailure) std::rethrow_exception(Sink.SpoolFailure);
  if (!Coding || !Read) {
    if (Raster) Raster->State = TPageRaster::TState::None;
    Spool.Truncate(SpoolStart);
    // When the encoder stopped first, the rest of the page is yet to be read: the Flate
    // path reads it again and finds out.
    return Coding ? TG4Result::Unreadable : TG4Result::GaveUp;
  }
  Page.Filter = TImageFilter::CCITTFax;
  Page.Components = 1;
  Page.BitsPerComponent = 1;
  Page.K = -1;
  Page.BlackIs1 = D.Photometric == PHOTOMETRIC_MINISBLACK;
  Page.Spooled = true;
  Page.Offset = SpoolStart;
  Page.Length = Sink.Kept;
  return TG4Result::Coded;
}


}  // namespace TiffPages
