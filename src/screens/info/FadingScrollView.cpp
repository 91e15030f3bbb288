#include "screens/info/FadingScrollView.h"

FadingScrollView::FadingScrollView(QWidget* parent)
    : ScrollView(parent) {}
