<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>fbg::ui::AlarmLimitsDialog</name>
    <message>
        <source>低低限</source>
        <translation>LOLO</translation>
    </message>
    <message>
        <source>低限</source>
        <translation>LO</translation>
    </message>
    <message>
        <source>高限</source>
        <translation>HI</translation>
    </message>
    <message>
        <source>高高限</source>
        <translation>HIHI</translation>
    </message>
    <message>
        <source>回差</source>
        <translation>Hysteresis</translation>
    </message>
    <message>
        <source>延时(ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>按波长(pm)</source>
        <translation>Wavelength (pm)</translation>
    </message>
    <message>
        <source>报警设置</source>
        <translation>Alarm limits</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>传感器%1</source>
        <translation>Sensor %1</translation>
    </message>
    <message>
        <source>通道:</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>不是有效的数字</source>
        <translation>is not a valid number</translation>
    </message>
    <message>
        <source>回差不能为负</source>
        <translation>the hysteresis cannot be negative</translation>
    </message>
    <message>
        <source>延时应为 0 到 86400000 的整数毫秒</source>
        <translation>the delay must be a whole number of ms from 0 to 86400000</translation>
    </message>
    <message>
        <source>传感器%1, %2: &quot;%3&quot; %4</source>
        <translation>Sensor %1, %2: &quot;%3&quot; %4</translation>
    </message>
    <message>
        <source>报警设置无法保存到 %1</source>
        <translation>The alarm limits cannot be saved to %1</translation>
    </message>
</context>
<context>
    <name>fbg::ui::AlarmRecordDialog</name>
    <message>
        <source>报警记录</source>
        <translation>Alarm record</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>级别</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Since</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>限值</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>Acknowledged</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Acknowledge</translation>
    </message>
    <message>
        <source>当前报警:</source>
        <translation>Raised now:</translation>
    </message>
    <message>
        <source>本次运行的报警事件:</source>
        <translation>Events of this run:</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
</context>
<context>
    <name>fbg::ui::CCorvexDlg</name>
    <message>
        <source>解调仪监控系统V2.2.6</source>
        <translation>Interrogator Monitoring System V2.2.6</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>CH%1</translation>
    </message>
    <message>
        <source>取消所有通道</source>
        <translation>Hide all channels</translation>
    </message>
    <message>
        <source>设置范围</source>
        <translation>Set range</translation>
    </message>
    <message>
        <source>恢复初始值</source>
        <translation>Reset display</translation>
    </message>
    <message>
        <source>自动调整座标</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>波长模式</source>
        <translation>Wavelength mode</translation>
    </message>
    <message>
        <source>光谱模式</source>
        <translation>Spectrum mode</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Record data</translation>
    </message>
    <message>
        <source>路径...</source>
        <translation>Path...</translation>
    </message>
    <message>
        <source>每行固定列</source>
        <translation>Fixed columns</translation>
    </message>
    <message>
        <source>数据立即写入文件</source>
        <translation>Write at once</translation>
    </message>
    <message>
        <source>列式保存波长...</source>
        <translation>Export wavelengths...</translation>
    </message>
    <message>
        <source>跳变监测(pm):</source>
        <translation>Jump monitoring (pm):</translation>
    </message>
    <message>
        <source>监测日志...</source>
        <translation>Change log...</translation>
    </message>
    <message>
        <source>单传感器模式</source>
        <translation>Single sensor</translation>
    </message>
    <message>
        <source>波长极简显示</source>
        <translation>Compact list</translation>
    </message>
    <message>
        <source>收到数据才刷新</source>
        <translation>Refresh on new data</translation>
    </message>
    <message>
        <source>画物理量曲线</source>
        <translation>Plot physical values</translation>
    </message>
    <message>
        <source>用波长范围匹配</source>
        <translation>Match by wavelength window</translation>
    </message>
    <message>
        <source>启动自动打开</source>
        <translation>Open at start</translation>
    </message>
    <message>
        <source>通道内波长动态跟踪</source>
        <translation>Track peaks in channel</translation>
    </message>
    <message>
        <source>刷新曲线</source>
        <translation>Refresh curves</translation>
    </message>
    <message>
        <source>自动配置</source>
        <translation>Automatic configuration</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>归零</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>传感配置...</source>
        <translation>Sensors...</translation>
    </message>
    <message>
        <source>波长间隔(pm):</source>
        <translation>Half width (pm):</translation>
    </message>
    <message>
        <source>初始物理量:</source>
        <translation>Initial value:</translation>
    </message>
    <message>
        <source>系数:</source>
        <translation>Coefficient:</translation>
    </message>
    <message>
        <source>Y轴最小值:</source>
        <translation>Y min:</translation>
    </message>
    <message>
        <source>Y轴最大值:</source>
        <translation>Y max:</translation>
    </message>
    <message>
        <source>边界调整:</source>
        <translation>Margin:</translation>
    </message>
    <message>
        <source>收端口:</source>
        <translation>Rx port:</translation>
    </message>
    <message>
        <source>发端口:</source>
        <translation>Tx port:</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>协议:</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>保存目录:</source>
        <translation>Record to:</translation>
    </message>
    <message>
        <source>数据保存频率(Hz):</source>
        <translation>Rate (Hz):</translation>
    </message>
    <message>
        <source>刷新速度:</source>
        <translation>Refresh:</translation>
    </message>
    <message>
        <source>通道:</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>传感器:</source>
        <translation>Sensor:</translation>
    </message>
    <message>
        <source>接收:</source>
        <translation>Rx:</translation>
    </message>
    <message>
        <source>状态:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>重要数据优先</source>
        <translation>Important data first</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>监测日志尚未生成.</source>
        <translation>No change log yet.</translation>
    </message>
    <message>
        <source>配置文件无法写入, 本次的设置没有保存.</source>
        <translation>config.ini cannot be written: the settings of this session were not saved.</translation>
    </message>
    <message>
        <source>含有换行的设置没有保存: </source>
        <translation>Settings holding a line break were not saved: </translation>
    </message>
    <message>
        <source>正在保存数据. 关闭窗口将停止记录, 确定关闭吗?</source>
        <translation>Data are being recorded. Closing the window stops the recording. Close anyway?</translation>
    </message>
    <message>
        <source>语言将在下次启动时生效.</source>
        <translation>The language changes at the next start.</translation>
    </message>
    <message>
        <source>跟随桌面</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>逐帧记录</source>
        <translation>Every frame</translation>
    </message>
    <message>
        <source>网络发布...</source>
        <translation>MQTT settings...</translation>
    </message>
    <message>
        <source>发布到MQTT</source>
        <translation>Publish to MQTT</translation>
    </message>
    <message>
        <source>无法开始发布: </source>
        <translation>Publishing cannot start: </translation>
    </message>
    <message>
        <source>上次的发布仍在结束, 请稍候.</source>
        <translation>The last publishing is still ending, please wait.</translation>
    </message>
    <message>
        <source>无法保存图像: %1</source>
        <translation>Cannot save the picture: %1</translation>
    </message>
    <message>
        <source>无法保存数据: %1 (%2)</source>
        <translation>Cannot save the data: %1 (%2)</translation>
    </message>
    <message>
        <source>样本序号</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>距今秒数</source>
        <translation>Seconds ago</translation>
    </message>
    <message>
        <source>时钟时间</source>
        <translation>Clock time</translation>
    </message>
    <message>
        <source>时间坐标:</source>
        <translation>X axis:</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>监测与配置</source>
        <translation>Monitoring</translation>
    </message>
    <message>
        <source>恢复初始的Y轴范围, 并清空曲线和列表中已收到的数据, 重新读入传感器参数</source>
        <translation>Restores the initial Y range, empties the curves and the list of the data received so far, and reloads the sensor parameters</translation>
    </message>
    <message>
        <source>记录文件的路径; 填一个文件夹(或以 / 结尾), 记录写入其中的 fbg-年月日-时分秒.csv</source>
        <translation>The recording file; a folder (or a path ending in /) records to fbg-YYYYMMDD-hhmmss.csv inside it</translation>
    </message>
    <message>
        <source>显示或收起32个通道的勾选框</source>
        <translation>Shows or hides the 32 channel boxes</translation>
    </message>
    <message>
        <source>展开或收起控制面板</source>
        <translation>Unfolds or folds the control panel</translation>
    </message>
    <message>
        <source>打开连接以来的刷新次数</source>
        <translation>Refresh passes since the link opened</translation>
    </message>
    <message>
        <source>解调仪上报的状态字(十六进制)</source>
        <translation>Status word reported by the interrogator (hexadecimal)</translation>
    </message>
    <message>
        <source>解调仪当前的工作模式</source>
        <translation>The interrogator&apos;s current mode</translation>
    </message>
    <message>
        <source>连接状态: 接收中, 无数据(已打开但没有数据), 已关闭, 设备断开</source>
        <translation>Link state: receiving, silent (open but no data), closed, device lost</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>HOLD</translation>
    </message>
    <message>
        <source>打开连接以来收到的数据包数</source>
        <translation>Packets received since the link opened</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>全部通道</source>
        <translation>Show all channels</translation>
    </message>
    <message>
        <source>数据包:</source>
        <translation>Packets:</translation>
    </message>
    <message>
        <source>刷新:</source>
        <translation>Passes:</translation>
    </message>
    <message>
        <source>关闭窗口吗? 关闭时可以保存本次的设置.</source>
        <translation>Close the window? The settings of this session can be saved on the way.</translation>
    </message>
    <message>
        <source>报警设置...</source>
        <translation>Alarm limits...</translation>
    </message>
    <message>
        <source>报警记录...</source>
        <translation>Alarm record...</translation>
    </message>
    <message>
        <source>报警: %1</source>
        <translation>Alarms: %1</translation>
    </message>
    <message>
        <source>在曲线区显示一个记录文件(及其轮转的文件), 连接和记录照常进行</source>
        <translation>Show a recording file (with its rotated files) in the graph; the link and the recording go on as usual</translation>
    </message>
    <message>
        <source>打开记录...</source>
        <translation>Open recording...</translation>
    </message>
</context>
<context>
    <name>fbg::ui::CKxParaConfig</name>
    <message>
        <source>配置文件无法写入.</source>
        <translation>config.ini cannot be written.</translation>
    </message>
    <message>
        <source>传感器参数配置</source>
        <translation>Sensor parameters</translation>
    </message>
    <message>
        <source>清空配置</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>公式=A*(wl-wl0)(wl-wl0) + B*(wl-wl0)+C  注:wl当前波长,wl0初始波长</source>
        <translation>Value = A*(wl-wl0)(wl-wl0) + B*(wl-wl0)+C  wl: present wavelength, wl0: initial wavelength</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>清空所有通道的传感器参数?</source>
        <translation>Clear the sensor parameters of all channels?</translation>
    </message>
</context>
<context>
    <name>fbg::ui::CPublishDlg</name>
    <message>
        <source>网络发布</source>
        <translation>MQTT publishing</translation>
    </message>
    <message>
        <source>仅用于 mqtts://, 空: 系统的证书</source>
        <translation>only for mqtts://; empty: the system&apos;s certificates</translation>
    </message>
    <message>
        <source>空: 缓存在内存中, 关闭后丢失</source>
        <translation>empty: spooled in memory, lost at close</translation>
    </message>
    <message>
        <source>代理地址:</source>
        <translation>Broker address:</translation>
    </message>
    <message>
        <source>主题前缀:</source>
        <translation>Topic prefix:</translation>
    </message>
    <message>
        <source>格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码文件:</source>
        <translation>Password file:</translation>
    </message>
    <message>
        <source>密码不写入配置文件, 只保存密码文件的路径 (文件的第一行).</source>
        <translation>The password is never written to the configuration file: only the path of the file holding it (its first line) is kept.</translation>
    </message>
    <message>
        <source>CA 文件:</source>
        <translation>CA file:</translation>
    </message>
    <message>
        <source>缓存目录:</source>
        <translation>Spool folder:</translation>
    </message>
    <message>
        <source>代理地址无效: </source>
        <translation>Invalid broker address: </translation>
    </message>
    <message>
        <source>主题前缀无效: </source>
        <translation>Invalid topic prefix: </translation>
    </message>
    <message>
        <source>设置含有控制字符 (换行或制表符).</source>
        <translation>A setting holds a control character (a line break or tab).</translation>
    </message>
    <message>
        <source>密码文件无法读取: </source>
        <translation>The password file cannot be read: </translation>
    </message>
    <message>
        <source>配置文件无法写入, 设置没有保存.</source>
        <translation>The configuration file cannot be written; the settings were not saved.</translation>
    </message>
    <message>
        <source>格式未知: </source>
        <translation>Unknown format: </translation>
    </message>
</context>
<context>
    <name>fbg::ui::CoreTexts</name>
    <message>
        <source>请选择串口号.</source>
        <translation>Please choose a serial port.</translation>
    </message>
    <message>
        <source>请输入端口号.</source>
        <translation>Please enter a port number.</translation>
    </message>
    <message>
        <source>无法解析数据,数据长度小于7.</source>
        <translation>Cannot decode the data: fewer than 7 bytes.</translation>
    </message>
    <message>
        <source>监测日志无法写入.</source>
        <translation>The change log cannot be written.</translation>
    </message>
    <message>
        <source>归零完成.</source>
        <translation>Zeroing done.</translation>
    </message>
    <message>
        <source>配置文件无法写入.</source>
        <translation>config.ini cannot be written.</translation>
    </message>
    <message>
        <source>配置完成.</source>
        <translation>Configuration done.</translation>
    </message>
    <message>
        <source>请选择保存目录.</source>
        <translation>Please choose where to record.</translation>
    </message>
    <message>
        <source>请设置正确的频率.</source>
        <translation>Please set a valid rate.</translation>
    </message>
    <message>
        <source>请输入或选择数据保存目录.</source>
        <translation>Please enter or choose where to record.</translation>
    </message>
    <message>
        <source>上次记录的数据仍在写入文件,请稍候.</source>
        <translation>The last recording is still being written to its file. Please wait.</translation>
    </message>
    <message>
        <source>频率不能超过 10000 Hz.</source>
        <translation>The rate cannot exceed 10000 Hz.</translation>
    </message>
    <message>
        <source>端口 %1 已被其他程序占用</source>
        <translation>Port %1 is in use by another program</translation>
    </message>
    <message>
        <source>UDP 端口已被其他程序占用</source>
        <translation>The UDP port is in use by another program</translation>
    </message>
    <message>
        <source>无法使用 UDP 端口 %1: %2</source>
        <translation>Cannot use UDP port %1: %2</translation>
    </message>
    <message>
        <source>无法使用 UDP 端口: %1</source>
        <translation>Cannot use the UDP port: %1</translation>
    </message>
    <message>
        <source>接收 UDP 数据出错: %1</source>
        <translation>Receiving UDP data failed: %1</translation>
    </message>
    <message>
        <source>无法创建 UDP 套接字: %1</source>
        <translation>Cannot create a UDP socket: %1</translation>
    </message>
    <message>
        <source>无法打开文件 %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>无法打开串口: %1</source>
        <translation>Cannot open the serial port: %1</translation>
    </message>
    <message>
        <source>无法打开串口.</source>
        <translation>Cannot open the serial port.</translation>
    </message>
    <message>
        <source>MQTT: 无法连接 %1: %2 (稍后重试)</source>
        <translation>MQTT: cannot connect to %1: %2 (retrying)</translation>
    </message>
    <message>
        <source>MQTT: 无法连接 %1: %2 (消息留在缓存中)</source>
        <translation>MQTT: cannot connect to %1: %2 (messages stay in the spool)</translation>
    </message>
    <message>
        <source>MQTT: 无法连接 %1: %2</source>
        <translation>MQTT: cannot connect to %1: %2</translation>
    </message>
</context>
<context>
    <name>fbg::ui::GraphReadout</name>
    <message>
        <source>样本 %1</source>
        <translation>Sample %1</translation>
    </message>
    <message>
        <source>强度 %1</source>
        <translation>Intensity %1</translation>
    </message>
    <message>
        <source>行 %1</source>
        <translation>Row %1</translation>
    </message>
    <message>
        <source>(时间为近似值)</source>
        <translation>(times approximate)</translation>
    </message>
</context>
<context>
    <name>fbg::ui::GraphView</name>
    <message>
        <source>暂停显示</source>
        <translation>Hold display</translation>
    </message>
    <message>
        <source>保存图像...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>保存图像(2倍)...</source>
        <translation>Save picture (2x)...</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>保存数据...</source>
        <translation>Save data...</translation>
    </message>
    <message>
        <source>冻结视图</source>
        <translation>View held</translation>
    </message>
    <message>
        <source>应用视图范围</source>
        <translation>Apply view range</translation>
    </message>
    <message>
        <source>实时视图</source>
        <translation>Live view</translation>
    </message>
</context>
<context>
    <name>fbg::ui::LinkStateMark</name>
    <message>
        <source>接收中</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>Silent</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>设备断开</source>
        <translation>Device lost</translation>
    </message>
</context>
<context>
    <name>fbg::ui::PublishStateText</name>
    <message>
        <source>MQTT: 已连接</source>
        <translation>MQTT: connected</translation>
    </message>
    <message>
        <source>MQTT: 断开, 缓存 %1 条</source>
        <translation>MQTT: offline, %1 spooled</translation>
    </message>
    <message>
        <source>MQTT: 代理拒绝连接, 缓存 %1 条</source>
        <translation>MQTT: refused, %1 spooled</translation>
    </message>
    <message>
        <source>MQTT: 已停止, 缓存 %1 条</source>
        <translation>MQTT: stopped, %1 spooled</translation>
    </message>
    <message>
        <source>, 丢失 %1 条</source>
        <translation>, %1 lost</translation>
    </message>
</context>
<context>
    <name>fbg::ui::ReadingsList</name>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>波长</source>
        <translation>Wavelength</translation>
    </message>
    <message>
        <source>物理量</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Ch</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>最小波长</source>
        <translation>Min WL</translation>
    </message>
    <message>
        <source>最大波长</source>
        <translation>Max WL</translation>
    </message>
    <message>
        <source>波长差距</source>
        <translation>WL range</translation>
    </message>
    <message>
        <source>最小物理量</source>
        <translation>Min value</translation>
    </message>
    <message>
        <source>最大物理量</source>
        <translation>Max value</translation>
    </message>
    <message>
        <source>物理量差距</source>
        <translation>Value range</translation>
    </message>
    <message>
        <source>相邻波长差距</source>
        <translation>WL step</translation>
    </message>
    <message>
        <source>相邻物理量差距</source>
        <translation>Value step</translation>
    </message>
    <message>
        <source>最小波长范围</source>
        <translation>Window min</translation>
    </message>
    <message>
        <source>最大波长范围</source>
        <translation>Window max</translation>
    </message>
</context>
<context>
    <name>fbg::ui::RecordStateText</name>
    <message>
        <source>记录中: %1 行, 漏记 %2</source>
        <translation>Recording: %1 rows, %2 missed</translation>
    </message>
    <message>
        <source>记录结束: %1 行, 漏记 %2</source>
        <translation>Ended: %1 rows, %2 missed</translation>
    </message>
    <message>
        <source>, 写入失败 %1</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>, %1 个文件</source>
        <translation>, %1 files</translation>
    </message>
</context>
<context>
    <name>fbg::ui::RecordingBanner</name>
    <message>
        <source>时钟时间 hh:mm:ss, 或日期和时间 YYYY-MM-DD hh:mm:ss (本地时间)</source>
        <translation>A clock time hh:mm:ss, or a date and time YYYY-MM-DD hh:mm:ss (local time)</translation>
    </message>
    <message>
        <source>取消读取</source>
        <translation>Cancel reading</translation>
    </message>
    <message>
        <source>跳到时间</source>
        <translation>Jump to time</translation>
    </message>
    <message>
        <source>返回实时</source>
        <translation>Back to live</translation>
    </message>
</context>
<context>
    <name>fbg::ui::RecordingView</name>
    <message>
        <source>记录: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source> (共 %1 个文件)</source>
        <translation> (%1 files)</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 行</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>已跳过 %1 行</source>
        <translation>%1 lines skipped</translation>
    </message>
    <message>
        <source>时间为近似值</source>
        <translation>times approximate</translation>
    </message>
    <message>
        <source>读取已取消</source>
        <translation>reading cancelled</translation>
    </message>
    <message>
        <source>没有可跳转的记录</source>
        <translation>No recording to jump in</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是时间: 请填 hh:mm:ss, 或 YYYY-MM-DD hh:mm:ss</source>
        <translation>&quot;%1&quot; is no time: type hh:mm:ss, or YYYY-MM-DD hh:mm:ss</translation>
    </message>
    <message>
        <source>%1 不在记录的时间范围内 (%2 至 %3)</source>
        <translation>%1 lies outside the recording (%2 to %3)</translation>
    </message>
</context>
<context>
    <name>fbg::ui::UserPrompts</name>
    <message>
        <source>保存设置并关闭</source>
        <translation>Save settings and close</translation>
    </message>
    <message>
        <source>关闭, 不保存设置</source>
        <translation>Close without saving</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>记录 (*.csv *.csv.zst *.csv.gz);;所有文件 (*)</source>
        <translation>Recordings (*.csv *.csv.zst *.csv.gz);;All files (*)</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open recording</translation>
    </message>
</context>
<context>
    <name>fbg::ui::param::ParamGrid</name>
    <message>
        <source>系数A</source>
        <translation>Coef. A</translation>
    </message>
    <message>
        <source>系数B</source>
        <translation>Coef. B</translation>
    </message>
    <message>
        <source>常量C</source>
        <translation>Const. C</translation>
    </message>
    <message>
        <source>初始波长</source>
        <translation>Initial WL</translation>
    </message>
    <message>
        <source>最小波长</source>
        <translation>Min WL</translation>
    </message>
    <message>
        <source>最大波长</source>
        <translation>Max WL</translation>
    </message>
    <message>
        <source>温补系数</source>
        <translation>TC coef.</translation>
    </message>
    <message>
        <source>温补通道</source>
        <translation>TC channel</translation>
    </message>
    <message>
        <source>温补传感器</source>
        <translation>TC sensor</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
</context>
</TS>
