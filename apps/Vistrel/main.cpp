#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Vistrel: 报表阅读器尚未完成 (the report reader is not built yet).\n");
    return 0;
}
