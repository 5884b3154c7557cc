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
    <name>AutoAlign</name>
    <message>
        <source>无法自动对齐：图中可以匹配的细节太少，左右图保持原样。</source>
        <translation>Cannot align: too little detail to match; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>无法自动对齐：一眼图中的特征在另一眼图中找到的太少，左右图保持原样。</source>
        <translation>Cannot align: too few features of one eye are found in the other; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>无法自动对齐：对齐后左右图没有共同的部分，左右图保持原样。</source>
        <translation>Cannot align: aligned, the eyes would have nothing in common; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>无法自动对齐：内存不足，左右图保持原样。</source>
        <translation>Cannot align: not enough memory; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>画面中有不少部分位于立体窗口之前。</source>
        <translation>Much of the picture lies in front of the stereo window.</translation>
    </message>
    <message>
        <source>左边框切断了位于立体窗口之前的物体。</source>
        <translation>The left edge of the frame cuts something in front of the stereo window.</translation>
    </message>
    <message>
        <source>右边框切断了位于立体窗口之前的物体。</source>
        <translation>The right edge of the frame cuts something in front of the stereo window.</translation>
    </message>
    <message>
        <source>景深较强，长时间观看可能吃力。</source>
        <translation>The depth is strong: long viewing may tire the eyes.</translation>
    </message>
    <message>
        <source>景深过大，观看时难以融合。</source>
        <translation>The depth is excessive: the eyes may not fuse it.</translation>
    </message>
    <message>
        <source>左右图似乎互换了。</source>
        <translation>The eyes seem to be swapped.</translation>
    </message>
    <message>
        <source>左右图之间看不出景深。</source>
        <translation>The pair shows no depth.</translation>
    </message>
    <message>
        <source>左右图的行没有对齐。</source>
        <translation>The rows of the two eyes are not aligned.</translation>
    </message>
    <message>
        <source>舒适</source>
        <translation>comfortable</translation>
    </message>
    <message>
        <source>较强</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>过大</source>
        <translation>excessive</translation>
    </message>
    <message>
        <source>无法自动对齐：左右图似乎是两个不同的场景，左右图保持原样。</source>
        <translation>Cannot align: the eyes seem to show two different scenes; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>无法自动对齐：匹配点只在会使画面过度变形的校正下才一致，左右图保持原样。</source>
        <translation>Cannot align: the matches agree only with a correction that would distort the picture too much; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>无法自动对齐：右眼图相对左眼图旋转过大，左右图保持原样。</source>
        <translation>Cannot align: the right eye is turned too far from the left one; the eyes are left as they were.</translation>
    </message>
    <message>
        <source>自动对齐不可靠：对齐后左右图的行仍相差 %1 像素（90%）。</source>
        <translation>Alignment not reliable: the aligned rows are still %1 px apart (90th percentile).</translation>
    </message>
    <message>
        <source>图中能够匹配的部分太少，无法判断景深。</source>
        <translation>Too little of the picture could be matched to judge its depth.</translation>
    </message>
    <message>
        <source>左右图的行相距太远，无法判断景深；请先对齐。</source>
        <translation>The rows lie too far apart to judge the depth; align them first.</translation>
    </message>
    <message>
        <source>内存不足，无法测量景深。</source>
        <translation>Not enough memory to measure the depth.</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
</context>
<context>
    <name>CBatchDialog</name>
    <message>
        <source>批量处理</source>
        <translation>Batch Process</translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
    <message>
        <source>自动对齐</source>
        <translation>Align automatically</translation>
    </message>
    <message>
        <source>匹配颜色</source>
        <translation>Match colours</translation>
    </message>
    <message>
        <source>浮动窗口（自动）</source>
        <translation>Floating window (automatic)</translation>
    </message>
    <message>
        <source>输出格式：</source>
        <translation>Output format:</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>输出文件夹：</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>原始</source>
        <translation>Visible size</translation>
    </message>
    <message>
        <source>每眼尺寸：</source>
        <translation>Eye size:</translation>
    </message>
    <message>
        <source>质量：</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>%v / %m</source>
        <translation>%v / %m</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请选择输出文件夹。</source>
        <translation>Choose an output folder.</translation>
    </message>
    <message>
        <source>正在处理...</source>
        <translation>Processing...</translation>
    </message>
    <message>
        <source>正在取消...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>%1：已写入 %2</source>
        <translation>%1: written to %2</translation>
    </message>
    <message>
        <source>%1：失败：%2</source>
        <translation>%1: failed: %2</translation>
    </message>
    <message>
        <source>%1：未处理</source>
        <translation>%1: not processed</translation>
    </message>
    <message>
        <source>已取消：%1 项已写入，%2 项失败，%3 项未处理。</source>
        <translation>Cancelled: %1 written, %2 failed, %3 not processed.</translation>
    </message>
    <message>
        <source>完成：%1 项已写入，%2 项失败。</source>
        <translation>Done: %1 written, %2 failed.</translation>
    </message>
    <message>
        <source>输出文件夹</source>
        <translation>Output Folder</translation>
    </message>
</context>
<context>
    <name>CBatchRunner</name>
    <message>
        <source>已在处理</source>
        <translation>A batch is already running</translation>
    </message>
</context>
<context>
    <name>CCropTool</name>
    <message>
        <source>cx:%1;cy:%2;cw:%3;ch:%4 Scale:%5</source>
        <translation>cx:%1;cy:%2;cw:%3;ch:%4 Scale:%5</translation>
    </message>
    <message>
        <source>cx:%1;cy:%2;cw:0;ch:0</source>
        <translation>cx:%1;cy:%2;cw:0;ch:0</translation>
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
    <name>CDepthPanel</name>
    <message>
        <source>深度</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>近点：</source>
        <translation>Near:</translation>
    </message>
    <message>
        <source>远点：</source>
        <translation>Far:</translation>
    </message>
    <message>
        <source>景深：</source>
        <translation>Depth span:</translation>
    </message>
    <message>
        <source>舒适度：</source>
        <translation>Comfort:</translation>
    </message>
    <message>
        <source>窗口违例：</source>
        <translation>Window violations:</translation>
    </message>
    <message>
        <source>左右图：</source>
        <translation>Eyes:</translation>
    </message>
    <message>
        <source>行误差：</source>
        <translation>Rows&apos; error:</translation>
    </message>
    <message>
        <source>提示：</source>
        <translation>Warnings:</translation>
    </message>
    <message>
        <source>无法测量</source>
        <translation>cannot be measured</translation>
    </message>
    <message>
        <source>左边</source>
        <translation>left edge</translation>
    </message>
    <message>
        <source>右边</source>
        <translation>right edge</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>正常</source>
        <translation>in order</translation>
    </message>
    <message>
        <source>中位 %1 像素，90%：%2 像素</source>
        <translation>median %1 px, 90%: %2 px</translation>
    </message>
    <message>
        <source>景深无法测量</source>
        <translation>depth cannot be measured</translation>
    </message>
    <message>
        <source>景深无法测量（行相距太远）</source>
        <translation>depth cannot be measured (rows too far apart)</translation>
    </message>
    <message>
        <source>，前景过多</source>
        <translation>, much in front</translation>
    </message>
    <message>
        <source>，左边违例</source>
        <translation>, left violation</translation>
    </message>
    <message>
        <source>，右边违例</source>
        <translation>, right violation</translation>
    </message>
    <message>
        <source>，左右图互换？</source>
        <translation>, eyes swapped?</translation>
    </message>
    <message>
        <source>，无景深</source>
        <translation>, no depth</translation>
    </message>
    <message>
        <source>，行未对齐</source>
        <translation>, rows off</translation>
    </message>
    <message>
        <source>显示设备：</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>手机</source>
        <translation>phone</translation>
    </message>
    <message>
        <source>显示器</source>
        <translation>monitor</translation>
    </message>
    <message>
        <source>电视</source>
        <translation>TV</translation>
    </message>
    <message>
        <source>影院</source>
        <translation>cinema</translation>
    </message>
    <message>
        <source>头显</source>
        <translation>headset</translation>
    </message>
    <message>
        <source>%1：近 %2，远 %3，%4</source>
        <translation>%1: near %2, far %3, %4</translation>
    </message>
    <message>
        <source>，远处发散</source>
        <translation>, far side diverges</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>none chosen</translation>
    </message>
    <message>
        <source>（视场 %1°）</source>
        <translation> (field of view %1°)</translation>
    </message>
</context>
<context>
    <name>CDeskCommands</name>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
</context>
<context>
    <name>CDeskModel</name>
    <message>
        <source>单张，未配对</source>
        <translation>Single picture, not paired</translation>
    </message>
    <message>
        <source>测量中…</source>
        <translation>Measuring…</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation>Cannot be read: %1</translation>
    </message>
    <message>
        <source>行误差 %1 px</source>
        <translation>rows %1 px</translation>
    </message>
    <message>
        <source>%1 个警告</source>
        <translation>%1 warnings</translation>
    </message>
</context>
<context>
    <name>CDeskView</name>
    <message>
        <source>按文件名排列</source>
        <translation>By file name</translation>
    </message>
    <message>
        <source>按舒适度排列</source>
        <translation>By comfort</translation>
    </message>
    <message>
        <source>按行误差排列</source>
        <translation>By rows&apos; error</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>只看舒适的</source>
        <translation>Comfortable only</translation>
    </message>
    <message>
        <source>只看有警告的</source>
        <translation>With warnings only</translation>
    </message>
    <message>
        <source>只看单张</source>
        <translation>Single pictures only</translation>
    </message>
    <message>
        <source>%1：%2 项</source>
        <translation>%1: %2 items</translation>
    </message>
</context>
<context>
    <name>CMyVizpairView</name>
    <message>
        <source>图片已损坏：缺少 %1 行。</source>
        <translation>The picture is damaged: %1 rows are missing.</translation>
    </message>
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
        <source>VR180照片</source>
        <translation>VR180 photo</translation>
    </message>
    <message>
        <source>深度图（左眼，白色为近）</source>
        <translation>Depth map (left eye, white near)</translation>
    </message>
    <message>
        <source>RGB-D图（彩色与深度并排）</source>
        <translation>RGB-D (colour beside depth)</translation>
    </message>
    <message>
        <source>RGB-D图片（彩色与深度并排）</source>
        <translation>RGB-D picture (colour beside depth)</translation>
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
    <message>
        <source>无法设置立体窗口：内存不足。</source>
        <translation>Cannot set the stereo window: not enough memory.</translation>
    </message>
    <message>
        <source>无法设置立体窗口：图中可以匹配的部分太少。</source>
        <translation>Cannot set the stereo window: too little of the picture can be matched.</translation>
    </message>
    <message>
        <source>立体窗口：偏移 %1 像素</source>
        <translation>Stereo window: offset %1 px</translation>
    </message>
    <message>
        <source>立体窗口工具：该点附近没有可以匹配的细节。</source>
        <translation>Window tool: nothing around that point can be matched.</translation>
    </message>
    <message>
        <source>立体窗口工具：偏移 %1 像素</source>
        <translation>Window tool: offset %1 px</translation>
    </message>
    <message>
        <source>无法匹配颜色：内存不足。</source>
        <translation>Cannot match the colours: not enough memory.</translation>
    </message>
    <message>
        <source>匹配颜色：红 %1，绿 %2，蓝 %3 级 → %4，%5，%6 级</source>
        <translation>Colours matched: red %1, green %2, blue %3 levels → %4, %5, %6</translation>
    </message>
    <message>
        <source>浮动窗口：边框没有切断立体窗口前的物体，不需要黑边。</source>
        <translation>Floating window: the frame cuts nothing in front of the window; no mask is needed.</translation>
    </message>
    <message>
        <source>浮动窗口：左 %1‰/%2‰，右 %3‰/%4‰</source>
        <translation>Floating window: left %1‰/%2‰, right %3‰/%4‰</translation>
    </message>
    <message>
        <source>浮动窗口</source>
        <translation>Floating Window</translation>
    </message>
    <message>
        <source>左图左边，上（‰）：</source>
        <translation>Left eye, left edge, top (‰):</translation>
    </message>
    <message>
        <source>左图左边，下（‰）：</source>
        <translation>Left eye, left edge, bottom (‰):</translation>
    </message>
    <message>
        <source>右图右边，上（‰）：</source>
        <translation>Right eye, right edge, top (‰):</translation>
    </message>
    <message>
        <source>右图右边，下（‰）：</source>
        <translation>Right eye, right edge, bottom (‰):</translation>
    </message>
    <message>
        <source>立体窗口位置</source>
        <translation>Stereo Window Position</translation>
    </message>
    <message>
        <source>最近点位于立体窗口之后（‰，0 为窗口上）：</source>
        <translation>Nearest point behind the window (‰, 0: at the window):</translation>
    </message>
    <message>
        <source>深度图立体感</source>
        <translation>Depth Picture Strength</translation>
    </message>
    <message>
        <source>由深度绘制右图时，最近点移动（‰，0 至 %1）：</source>
        <translation>Shift of the nearest point in a right eye drawn from depth (‰, 0 to %1):</translation>
    </message>
    <message>
        <source>自动对齐：旋转 %1°，缩放 %2%，上下 %3</source>
        <translation>Aligned: turn %1°, scale %2%, shift %3</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>立体窗口：已在位置上，偏移 %1 像素</source>
        <translation>Stereo window: already in place, offset %1 px</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
    <message>
        <source>已导出 %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>width:%1  height:%2  x:%3  y:%4  Scale:%5%</source>
        <translation>width:%1  height:%2  x:%3  y:%4  Scale:%5%</translation>
    </message>
    <message>
        <source>立体窗口：偏移 %1 像素，加浮动窗口</source>
        <translation>Stereo window: offset %1 pixels, with a floating window</translation>
    </message>
    <message>
        <source>窗口规则（0 最近点，1 边框）：</source>
        <translation>Window rule (0 nearest part, 1 frame):</translation>
    </message>
    <message>
        <source>显示设备（0 无，1 手机，2 显示器，3 电视，4 影院，5 头显）：</source>
        <translation>Display (0 none, 1 phone, 2 monitor, 3 TV, 4 cinema, 5 headset):</translation>
    </message>
    <message>
        <source>头显视场角（°，0 为照片自带）：</source>
        <translation>Headset field of view (°, 0: the photo&apos;s own):</translation>
    </message>
</context>
<context>
    <name>CNumbersDlg</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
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
    <message>
        <source>保持宽高比</source>
        <translation>Keep proportions</translation>
    </message>
    <message>
        <source>宽和高的比例与画面不同，图片会变形。</source>
        <translation>Not the picture&apos;s proportions: it will be distorted.</translation>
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
