#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include <QDialog>

namespace ondrel::design {

// Presents a dialog as a sheet of the window it belongs to: sized to fit inside that window and
// centred on it, kept so while either changes size, over the window dimmed, with an edge and a
// soft shadow around it, so that it reads as lying above the page even where no window manager
// draws a frame. `wanted` is the size the sheet takes when the window has room for it; without
// one the dialog keeps the size it gives itself (a message box), within the room there is.
void presentAsSheet(QDialog *sheet, std::optional<QSize> wanted = std::nullopt);

// What lies over the window while its sheet is up: the dim, and the sheet's shadow and edge. It
// covers the window and lets every event through; it goes with its sheet.
class SheetScrim : public QWidget {
    Q_OBJECT
public:
    SheetScrim(QDialog *sheet, QWidget *window, std::optional<QSize> wanted);

    QDialog *sheet() const { return m_sheet; }
    // Where the sheet lies, in this scrim's (the window's) coordinates.
    QRect sheetRect() const;

    static constexpr qreal shadowBlur = 22;
    static constexpr QPointF shadowOffset{0, 8};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Sizes and centres the sheet over the window.
    void fit();
    void cover();

    QPointer<QDialog> m_sheet;
    QWidget *m_window;
    std::optional<QSize> m_wanted;
    bool m_fitting = false;
};

} // namespace ondrel::design
