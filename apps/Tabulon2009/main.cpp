#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Tabulon2009: 主窗口尚未完成 (the main window is not built yet).\n");
    return 0;
}
