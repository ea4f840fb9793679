// The anchor of bench_first_picture: a bare Qt window with an OpenGL widget.
// Prints the steady clock [ns] when its first frame is on the screen.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace {

class Surface final : public QOpenGLWidget, protected QOpenGLFunctions
{
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0.4f, 0.5f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *surface = new Surface;
    layout->addWidget(surface);
    window.resize(1024, 768);
    QObject::connect(surface, &QOpenGLWidget::frameSwapped, &application, [] {
        std::printf("first picture %lld\n",
                    static_cast<long long>(
                        std::chrono::steady_clock::now().time_since_epoch().count()));
        std::fflush(stdout);
        QApplication::quit();
    });
    window.show();
    return QApplication::exec();
}
