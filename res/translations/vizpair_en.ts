<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AfxFileException</name>
    <message>
        <source>访问 %1 时发生未知错误。</source>
        <translation>An unknown error occurred while accessing %1.</translation>
    </message>
    <message>
        <source>没有找到 %1。</source>
        <translation>%1 was not found.</translation>
    </message>
    <message>
        <source>%1 的路径无效。</source>
        <translation>%1 contains an invalid path.</translation>
    </message>
    <message>
        <source>打开的文件太多，无法打开 %1。</source>
        <translation>%1 could not be opened because there are too many open files.</translation>
    </message>
    <message>
        <source>拒绝访问 %1。</source>
        <translation>Access to %1 was denied.</translation>
    </message>
    <message>
        <source>访问 %1 时使用了无效的文件句柄。</source>
        <translation>An invalid file handle was associated with %1.</translation>
    </message>
    <message>
        <source>无法删除当前目录 %1。</source>
        <translation>%1 could not be removed because it is the current directory.</translation>
    </message>
    <message>
        <source>目录已满，无法建立 %1。</source>
        <translation>%1 could not be created because the directory is full.</translation>
    </message>
    <message>
        <source>在 %1 中定位失败。</source>
        <translation>Seek failed on %1.</translation>
    </message>
    <message>
        <source>访问 %1 时发生硬件输入输出错误。</source>
        <translation>A hardware I/O error was reported while accessing %1.</translation>
    </message>
    <message>
        <source>访问 %1 时发生共享冲突。</source>
        <translation>A sharing violation occurred while accessing %1.</translation>
    </message>
    <message>
        <source>锁定 %1 中已被锁定的区域失败。</source>
        <translation>A locking violation occurred while accessing %1.</translation>
    </message>
    <message>
        <source>写入 %1 时磁盘已满。</source>
        <translation>Disk full while accessing %1.</translation>
    </message>
    <message>
        <source>读取 %1 时已到文件末尾。</source>
        <translation>An attempt was made to access %1 past its end.</translation>
    </message>
    <message>
        <source>未命名文件</source>
        <translation>an unnamed file</translation>
    </message>
</context>
<context>
    <name>AfxMessageBox</name>
    <message>
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>不保存(&amp;N)</source>
        <translation>Do&amp;n&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CDataExchange</name>
    <message>
        <source>请键入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>“请填入一个在%1和%2之间的整数。”</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>CMyVizpairView</name>
    <message>
        <source>All Photo files|%1|All files|*.*||</source>
        <translation>All Photo files|%1|All files|*.*||</translation>
    </message>
    <message>
        <source>vzp文件(*.vzp)|*.vzp||</source>
        <translation>vzp files (*.vzp)|*.vzp||</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>左图</source>
        <translation>Left Picture</translation>
    </message>
    <message>
        <source>右图</source>
        <translation>Right Picture</translation>
    </message>
    <message>
        <source>HEIC空间照片</source>
        <translation>HEIC spatial photo</translation>
    </message>
    <message>
        <source>摆动动画</source>
        <translation>Wiggle animation</translation>
    </message>
    <message>
        <source>半宽左右图（3D电视）</source>
        <translation>Half-width side by side (3D TV)</translation>
    </message>
    <message>
        <source>半高上下图（3D电视）</source>
        <translation>Half-height over-under (3D TV)</translation>
    </message>
    <message>
        <source>隔行立体图</source>
        <translation>Interleaved rows</translation>
    </message>
    <message>
        <source>隔列立体图</source>
        <translation>Interleaved columns</translation>
    </message>
    <message>
        <source>棋盘格立体图</source>
        <translation>Checkerboard</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>无标题</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>保存对 %1 的更改吗？</source>
        <translation>Save changes to %1?</translation>
    </message>
    <message>
        <source>vzp文件</source>
        <translation>vzp file</translation>
    </message>
    <message>
        <source>MPO立体图</source>
        <translation>MPO stereo picture</translation>
    </message>
    <message>
        <source>JPS交叉立体图</source>
        <translation>JPS cross-eyed stereo picture</translation>
    </message>
    <message>
        <source>左右并排图</source>
        <translation>Side by side</translation>
    </message>
    <message>
        <source>交叉并排图</source>
        <translation>Cross-eyed side by side</translation>
    </message>
    <message>
        <source>上下图</source>
        <translation>Over-under</translation>
    </message>
    <message>
        <source>红蓝图</source>
        <translation>Red-cyan anaglyph</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>无法导出 %1。</source>
        <translation>%1 cannot be exported.</translation>
    </message>
    <message>
        <source>自动对齐：旋转 %1°，缩放 %2%，上下 %3 像素，偏移 %4 像素</source>
        <translation>Aligned: turn %1°, scale %2%, vertical %3 px, offset %4</translation>
    </message>
    <message>
        <source>无法自动对齐：图中可以匹配的细节太少，左右图保持原样。</source>
        <translation>Cannot align automatically: the pictures hold too little detail to match. The pair is left as it was.</translation>
    </message>
    <message>
        <source>无法自动对齐：左右图的匹配点不够一致，左右图保持原样。</source>
        <translation>Cannot align automatically: too few matches between the pictures agree. The pair is left as it was.</translation>
    </message>
    <message>
        <source>无法自动对齐：内存不足，左右图保持原样。</source>
        <translation>Cannot align automatically: not enough memory. The pair is left as it was.</translation>
    </message>
    <message>
        <source>Dubois 红蓝图</source>
        <translation>Dubois anaglyph</translation>
    </message>
    <message>
        <source>灰度红蓝图</source>
        <translation>Grey anaglyph</translation>
    </message>
    <message>
        <source>无法粘贴剪贴板上的图片：%1</source>
        <translation>Cannot paste the picture on the clipboard: %1</translation>
    </message>
    <message>
        <source>%1 是当前立体图的原始文件，导出不能覆盖它。请换一个文件名。</source>
        <translation>%1 is a file the open pair was read from: an export cannot replace it. Choose another name.</translation>
    </message>
</context>
<context>
    <name>CSaveOptionsDlg</name>
    <message>
        <source>保存选项</source>
        <translation>Save Options</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>图片大小：</source>
        <translation>Picture size:</translation>
    </message>
    <message>
        <source>图片质量：</source>
        <translation>Picture quality:</translation>
    </message>
</context>
<context>
    <name>LoadError</name>
    <message>
        <source>文件不存在。</source>
        <translation>the file does not exist.</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是文件。</source>
        <translation>this is a folder, not a file.</translation>
    </message>
    <message>
        <source>没有读取它的权限，或读取时出错。</source>
        <translation>there is no permission to read it, or reading it failed.</translation>
    </message>
    <message>
        <source>这不是可以识别的图片文件。</source>
        <translation>this is not a picture file that can be recognised.</translation>
    </message>
    <message>
        <source>图片不完整或已损坏。</source>
        <translation>the picture is incomplete or damaged.</translation>
    </message>
    <message>
        <source>图片太大，内存不够。</source>
        <translation>the picture is too large for the memory.</translation>
    </message>
    <message>
        <source>图片太小，分不出左右两幅。</source>
        <translation>the picture is too small to hold a left and a right picture.</translation>
    </message>
    <message>
        <source>这不是完整的立体照片文件（需要左右两幅图）。</source>
        <translation>this is not a complete stereo photo file (it needs a left and a right picture).</translation>
    </message>
    <message>
        <source>无法打开“%1”：%2</source>
        <translation>Cannot open &quot;%1&quot;: %2</translation>
    </message>
</context>
</TS>
