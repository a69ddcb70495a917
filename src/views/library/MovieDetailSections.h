#pragma once

#include "MovieDetailViewModel.h"

class QLabel;
class QWidget;

namespace ondrel {

// The parts of the detail sheet's scrolling body that only show the model.

// A section heading: the text in the headline font.
QLabel *detailSectionTitle(const QString &text, QWidget *parent = nullptr);
// "Movie details" and "Video" with their rows, the loading row while the probe runs, then
// "Audio" and "Folder".
QWidget *makeDetailsColumn(const MovieDetailViewModel &model, QWidget *parent = nullptr);
// The "Cast" and "Description" sections, each only with its text; none when both are empty.
QWidget *makeCastAndDescription(const MovieDetailViewModel &model, QWidget *parent = nullptr);

} // namespace ondrel
