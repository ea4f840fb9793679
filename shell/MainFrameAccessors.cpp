// The frame's background picture, file-name operations and accessors.
#include "shell/MainFrame.h"

#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"

#include <QDockWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Position of the file name in a path that may use either separator.
size_t NameStart(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// File name without its extension.
std::string BaseName(const std::string &path)
{
    const std::string name = path.substr(NameStart(path));
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The largest pixel size, from the first one down to 8, at which the text is
// no wider than the width (8 when none is). Each size is a font of its own to
// find and load, which the start pays for: the width at the first size tells
// about where the text fits, so two or three sizes are tried, not each one.
int FittingPixelSize(QFont font, const QString &text, double width, int first)
{
    constexpr int smallest = 8;
    const auto advance = [&](int pixels) {
        font.setPixelSize(pixels);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    const double widest = advance(first);
    if (first <= smallest || widest <= width)
        return first;
    int pixels = std::clamp(static_cast<int>(first * width / widest), smallest, first - 1);
    if (advance(pixels) <= width) {
        while (pixels + 1 < first && advance(pixels + 1) <= width)
            ++pixels;
        return pixels;
    }
    while (pixels > smallest && advance(pixels) > width)
        --pixels;
    return pixels;
}

// A plain drawing of an arm on its shadow, in the program's colours.
void DrawArm(QPainter &p, const QSize &size)
{
    const double w = size.width();
    const double h = size.height();
    // White all over, so the picture melts into the white client area.
    p.fillRect(QRectF(0, 0, w, h), Qt::white);

    const QColor body(25, 121, 202);
    const QColor joint(16, 84, 142);
    const QPointF base(w * 0.30, h * 0.80);
    const QPointF shoulder(w * 0.30, h * 0.58);
    const QPointF elbow(w * 0.44, h * 0.34);
    const QPointF wrist(w * 0.62, h * 0.44);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 222, 235));
    p.drawEllipse(QPointF(base.x(), base.y() + h * 0.04), w * 0.12, h * 0.035);
    p.setBrush(joint);
    p.drawRoundedRect(QRectF(base.x() - w * 0.06, base.y() - h * 0.04, w * 0.12, h * 0.08), 6, 6);
    QPen arm(body, h * 0.07, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arm);
    p.drawLine(base, shoulder);
    p.drawLine(shoulder, elbow);
    arm.setWidthF(h * 0.05);
    p.setPen(arm);
    p.drawLine(elbow, wrist);
    p.setPen(Qt::NoPen);
    p.setBrush(joint);
    for (const QPointF &centre : {shoulder, elbow, wrist})
        p.drawEllipse(centre, h * 0.045, h * 0.045);
    QPen gripper(joint, h * 0.02, Qt::SolidLine, Qt::RoundCap);
    p.setPen(gripper);
    p.drawLine(wrist, wrist + QPointF(w * 0.03, h * 0.07));
    p.drawLine(wrist, wrist + QPointF(w * 0.06, h * 0.03));

    const QRectF textBox(w * 0.50, h * 0.62, w * 0.46, h * 0.12);
    const QString name = QStringLiteral("Tavmoren V10");
    QFont title = p.font();
    title.setBold(true);
    // The name fits its box at either picture size.
    const int largest = static_cast<int>(h * 0.085);
    title.setPixelSize(FittingPixelSize(title, name, textBox.width(), largest));
    p.setFont(title);
    p.setPen(QColor(60, 72, 88));
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    QFont sub = p.font();
    sub.setBold(false);
    sub.setPixelSize(static_cast<int>(h * 0.045));
    p.setFont(sub);
    p.setPen(QColor(109, 109, 109));
    p.drawText(QRectF(textBox.x(), textBox.bottom(), textBox.width(), h * 0.08),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Robot work cell"));
}

// Size of a background picture; empty for one the program does not have.
QSize BackgroundSize(int resource)
{
    if (resource == 202)
        return {594, 338};
    if (resource == 236)
        return {722, 650};
    return {};
}

} // namespace

QImage CMainFrame::BackgroundBitmap(int resource)
{
    const QSize size = BackgroundSize(resource);
    if (size.isEmpty())
        return {};
    // Drawn once per picture: the start and every project opened or closed
    // ask for it again. In the screen's own format it is painted without a
    // conversion.
    static std::map<int, QImage> drawn;
    QImage &image = drawn[resource];
    if (image.isNull()) {
        image = QImage(size, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawArm(painter, size);
    }
    return image;
}

int CMainFrame::SetBackgroundPicture(int flag)
{
    if (!m_client)
        return 1;
    const int resource = flag ? 236 : 202;
    if (Neighbours().isVirtualCellEnabled() && GetSystemType() == 100)
        m_client->SetPicture(BackgroundSize(resource), [resource] {
            return BackgroundBitmap(resource);
        });
    else
        m_client->SetPicture(QImage());
    return 1;
}

void CMainFrame::HidePane(QDockWidget *pane)
{
    if (pane)
        pane->hide();
}

std::string CMainFrame::ReplaceExtension(const std::string &path, const std::string &extension)
{
    const size_t start = NameStart(path);
    return path.substr(0, start) + BaseName(path) + extension;
}

std::string CMainFrame::RelativeFileName(const std::string &path, const std::string &extension)
{
    // Project files keep this form whatever the system: ".\" and the name.
    return ".\\" + BaseName(path) + extension;
}

int CMainFrame::UsingHalvornexRobotController()
{
    return g_iniService ? g_iniService->Settings().usingHalvornexRobotController : 0;
}

int CMainFrame::YaskawaControllerSupport()
{
    return g_iniService ? g_iniService->IsYaskawaControllerSupported() : 0;
}

std::string CMainFrame::KrcIpAddress()
{
    return g_iniService ? g_iniService->Settings().krcIpAddress : std::string();
}

std::string CMainFrame::FanucIpAddress()
{
    return g_iniService ? g_iniService->Settings().fanucIpAddress : std::string();
}

int CMainFrame::FanucIpPort() { return g_iniService ? g_iniService->Settings().fanucIpPort : 0; }

int16_t CMainFrame::GetSystemType()
{
    // Without a settings service the build's own robot type stands.
    return g_iniService ? g_iniService->GetSystemType() : int16_t(100);
}

std::string CMainFrame::GetProjectFolder()
{
    return theApp ? theApp->Folders().project : std::string();
}

std::string CMainFrame::GetAppIniPath()
{
    return theApp ? theApp->Folders().appIni : std::string();
}

std::string CMainFrame::GetApplicationName()
{
    return g_iniService ? g_iniService->GetApplicationName()
                        : std::string(CKestraneApp::kApplicationName);
}

int32_t CMainFrame::GetInstanceMark() { return instance::InstanceMark(GetApplicationName()); }

std::string CMainFrame::GetMainWindowCaption()
{
    return g_iniService ? g_iniService->GetCaption() : GetApplicationName();
}

bool CMainFrame::HasConnectedPeripheral() const
{
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return false;
    int16_t first = 0;
    if (!ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr, &first))
        return false;
    constexpr int kNames = sizeof config.peripheralNames / sizeof config.peripheralNames[0];
    for (int axis = first; axis <= config.noOfAxis && axis - first < kNames; ++axis) {
        const char *name = config.peripheralNames[axis - first];
        std::string device(name, strnlen(name, sizeof config.peripheralNames[0]));
        for (char &c : device)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (device != "NOC")
            return true;
    }
    return false;
}

std::string CMainFrame::LanguageText(const char *section, const char *key)
{
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

const MainIniSettings *CMainFrame::IniSettings()
{
    return g_iniService ? &g_iniService->Settings() : nullptr;
}
