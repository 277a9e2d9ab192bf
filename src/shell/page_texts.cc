#include "shell/page_texts.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune {

QString IntroductionText() {
  return QStringLiteral(
      "欢迎使用 Kestrune 宝贝复制工具！\n\n"
      "本工具可以把淘宝上已有的宝贝批量复制下来，生成淘宝助理可以直接导入的数据包"
      "（CSV 文件和图片文件夹）。\n\n"
      "使用方法：\n"
      "1. 在上方选择“单个采集”、“列表采集”或“店铺采集”；\n"
      "2. 输入宝贝地址、店铺分类地址或店铺首页地址；\n"
      "3. 点击“添加到列表”，等待宝贝出现在列表里；\n"
      "4. 点击“生成数据包”，完成后用淘宝助理导入。\n\n"
      "使用条款：\n"
      "本工具只用于整理和迁移您有权使用的宝贝资料。请遵守淘宝平台规则，"
      "尊重他人的图片、文字和商标权利；因复制他人资料产生的责任由使用者自行承担。");
}

QString StartPageHtml(bool practising, const QString& packageFolder) {
  // Running against the practice marketplace already, the way to start it is no news; a build
  // without it is not told to start it.
  QString first;
  if (practising) {
    first = QStringLiteral(
        "<p>现在连接的是练习市场，不是真实平台：点击下方练习地址旁的"
        "“填入”，就能体验每一项功能。</p>");
  } else {
#ifdef KESTRUNE_PRACTICE_BUILT_IN
    first = QStringLiteral(
        "<p>第一次使用？可以先在命令行输入 <b>kestrune --sandbox</b> 启动练习市场"
        "（Windows 在开始菜单的“Kestrune 命令行”里输入），"
        "不连接真实平台也能体验每一项功能。</p>");
#endif
  }
  return QStringLiteral("<h3 style='color:#b34718'>开始使用</h3>") + first +
         QStringLiteral(
             "<ul>"
             "<li><b>单个采集</b>：输入一个宝贝页面地址，可以多次添加。</li>"
             "<li><b>列表采集</b>：输入店铺某个分类的页面地址，采集这个分类的全部宝贝。</li>"
             "<li><b>店铺采集</b>：输入店铺首页地址，采集整个店铺的宝贝。</li>"
             "</ul>"
             "<p>数据包默认保存在：<b>") +
         packageFolder.toHtmlEscaped() +
         QStringLiteral(
             "</b>，可以点击“更改”另选位置。"
             "价格、库存和描述图片的处理方式在“下载配置”里设置，记得点击“保存配置”。</p>"
             "<p style='color:#777'>超过 1000 个宝贝的列表会提示分批采集，"
             "每批不超过 1000 个；重复的宝贝只算一次。详细步骤见“使用帮助”。</p>");
}

QString HelpPageHtml() {
  return QStringLiteral(
      "<h3 style='color:#b34718'>使用帮助</h3>"
      "<h4>一、添加宝贝</h4>"
      "<p>在导航栏选择采集方式后，把地址粘贴到地址框，点击“添加到列表”。"
      "店铺和列表模式会在后台逐页读取宝贝，操作记录里可以看到进度，窗口可以继续使用。</p>"
      "<h4>二、生成数据包</h4>"
      "<p>点击“生成数据包”后，五个线程同时下载宝贝资料和图片。"
      "“暂停”可以暂时停下，再点“继续”接着下载；“停止”会结束本次采集，不写数据包。"
      "完成后右下角会弹出“复制完成！”窗口，显示成功和失败的数量。</p>"
      "<h4>三、超过 1000 个宝贝</h4>"
      "<p>一个数据包最多 1000 个宝贝，重复的宝贝只算一次。列表更长时，"
      "点击“生成数据包”会问是否分批采集：选择“是”，程序依次生成 名称-1.csv、名称-2.csv……"
      "每批一个数据包；中途停止后再点“生成数据包”，可以从停下的那一批继续。</p>"
      "<h4>四、下载配置</h4>"
      "<p>可以按百分比调整价格、统一库存、选择是否下载描述图片以及图片下载失败时的处理方式，"
      "还可以生成淘宝助理 4.X 或 5.X 格式的数据。</p>"
      "<h4>五、关闭和退出</h4>"
      "<p>点击窗口的关闭按钮，程序会缩小到系统托盘，点击托盘图标可以重新打开；"
      "要退出程序，请点击“退出系统”或在托盘图标上点右键选择“退出程序”。</p>");
}

QString FindGuideFile(const QString& programFolder) {
  const QString folders[] = {
      programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/doc/kestrune"))};
  for (const QString& folder : folders) {
    const QFileInfo guide(QDir(folder), QString::fromUtf8(kGuideFileName));
    if (guide.isFile() && guide.isReadable()) return guide.absoluteFilePath();
  }
  return QString();
}

}  // namespace kestrune
