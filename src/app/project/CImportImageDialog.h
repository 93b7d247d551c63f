#pragma once
// The still-image import: a dialog where the user picks the part of an
// image to use, where it lands in the video frame, whether its alpha stays
// and how long the clip lasts; then the image made into a one-frame movie
// file ('rle ') of that duration, which imports like any other movie.
#include <QImage>
#include <memory>
#include <string>

#include "app/toolkit/CPixMapWndWSelection.h"
#include "app/toolkit/Fields.h"
#include "foundation/CBureaucrat.h"
#include "foundation/TimeValue.h"
#include "ui/CDialog.h"
#include "ui/CGdiObject.h"

class CMontaqDoc;

enum : unsigned {
  kDlgImportImage = 521,
  kStrImageSaveTitle = 548,
  kStrMovieFilter = 21526,
};
enum : int {
  kCtlImageFirstField = 1079,  // 1079-1082 selection w, h, left, top
  kCtlImageOutputField = 1083,  // 1083-1086 output w, h, left, top
  kCtlImageLock = 1088,
  kCtlImageCentre = 1089,
  kCtlImageReset = 1090,
  kCtlImageKeepAlpha = 1091,
  kCtlImageOpaque = 1092,
  kCtlImageSource = 1093,
  kCtlImageOutput = 1094,
  kCtlImageDuration = 1095,
};
// Posted to apply the field left last.
constexpr UINT kMsgApplyImageField = 0x55E;

// The size fitted into `into` keeping its aspect (at least 1 x 1).
CSize FitKeepingAspect(CSize size, CSize into);
// Fitted and centred in a frame of `frame`.
CRect FitCentred(CSize size, CSize frame);

// What the last accepted dialog chose; the next image of the same size into
// the same frame starts from it.
struct StillImportSettings {
  bool valid = false;
  long frames = 0;
  float seconds = 0;
  CSize imageSize, frameSize;
  CRect selection, output;
  bool keepAlpha = false, makeOpaque = false;
  std::string destination;
};
StillImportSettings& RememberedStillImport();

// Draws the selection of the image into the output rectangle of a black
// frame (the image's alpha made 255 first with makeOpaque), compresses it
// with 'rle ' at depth 32 (keepAlpha or makeOpaque) or 24 and writes a movie
// of that one frame lasting `frames` frames of the rate: time scale = the
// rate's numerator. The file is written beside the destination and renamed
// onto it. 0, or the error.
long ConvertImageToMovie(const QImage& image, const CRect& source, const CRect& output,
                         CSize frameSize, const EditRate& rate, long frames, bool keepAlpha,
                         bool makeOpaque, const std::string& destination);

class CImportImageDialog : public CDialog, public CBureaucrat {
 public:
  // `frameSize` is the square-pixel frame the output view shows.
  CImportImageDialog(const QImage& image, const std::string& imagePath, CSize frameSize,
                     const EditRate& rate, bool dropFrame, CWnd* parent = nullptr);
  ~CImportImageDialog() override;

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool PreTranslateMessage(MSG* msg) override;
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override;

  // The choices (valid after OK).
  CRect GetSourceRect() { return source_.Logic().Selection(); }
  CRect GetOutputRect() { return output_.Logic().Selection(); }
  long GetFrames() const;
  bool KeepsAlpha() const { return keepAlpha_; }
  bool MakesOpaque() const { return makeOpaque_; }
  const std::string& GetDestination() const { return destination_; }

  CPixMapWndWSelection& OutputView() { return output_; }
  // Sets a rectangle as the user would (fields refreshed, output redrawn).
  void SetSourceRect(const CRect& r);
  void SetOutputRect(const CRect& r);
  void Reset();
  void CentreOutput();
  // Applies the field left last to its view's rectangle.
  void ApplyLastField();

 private:
  void PlaceView(CPixMapWndWSelection& view, int id, CSize pictureSize, CBitmap* picture,
                 const CRect& selection);
  void RedrawOutput();
  void RefitOutputToSelection();
  void ShowFields();
  bool Checked(int id);
  void SetChecked(int id, bool on);

  QImage image_;
  std::string imagePath_;
  CSize frameSize_;
  EditRate rate_;
  bool dropFrame_;
  bool hasAlpha_;
  short fps_;  // the duration field's frames per second
  CBitmap sourcePicture_, outputPicture_;
  CPixMapWndWSelection source_, output_;
  CNumberEdit fields_[8];
  CSMPTEdit duration_;
  int lastField_ = 0;
  bool keepAlpha_ = false, makeOpaque_ = false;
  std::string destination_;
  bool showing_ = false;
};

// The still-image import of one file for the project: the dialog, then the
// conversion into the movie file the user named. The movie's path, or empty
// when the user cancelled. A picture that cannot be read fails with the
// import's reason (unreadable, or damaged).
std::string ImportStillImage(CMontaqDoc& doc, const std::string& imagePath);
